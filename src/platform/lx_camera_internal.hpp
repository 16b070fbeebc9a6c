/* lx_camera_internal.hpp - the camera layer's device scan, reachable by tests
 * (C++ only, not exported).
 */
#ifndef LX_PLATFORM_LX_CAMERA_INTERNAL_HPP
#define LX_PLATFORM_LX_CAMERA_INTERNAL_HPP

#include <string>
#include <vector>

struct lx_camera_node {
    std::string path; /* folder + "/videoN" */
    std::string name; /* the driver's card text */
};

/* The "videoN" entries of folder that answer VIDIOC_QUERYCAP with video
 * capture among their device capabilities, in the order of N. Entries that
 * cannot be opened or queried are left out. */
std::vector<lx_camera_node> lx_camera_scan_v4l2(const char* folder);

#endif

/* web_addresses.h - every web address the program knows and the user agent its
 * downloads send, in one table, so a page that moves is changed once. The
 * About screen lists them; the downloader sends the user agent.
 */
#ifndef LX_CORE_WEB_ADDRESSES_H
#define LX_CORE_WEB_ADDRESSES_H

#include "base/lx_export.h"

LX_BEGIN_DECLS

typedef struct web_link {
    const char* label;
    const char* url;
} web_link;

enum { WEB_PAGE_COUNT = 3, WEB_CREDIT_COUNT = 9 };

typedef struct web_addresses {
    /* "Lumivex <version>", the version being the project's. */
    const char* title;
    /* "Lumivex/<version> (<home page>; <issues page>)". */
    const char* user_agent;
    /* The home page, the maker's page and the page for reporting issues. */
    web_link pages[WEB_PAGE_COUNT];
    /* What the build links, and the toolkit API ours follows. */
    web_link credits[WEB_CREDIT_COUNT];
} web_addresses;

extern const web_addresses lx_web_addresses;

LX_END_DECLS

#endif

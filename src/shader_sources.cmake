# Copies what a shader source is compiled against into the program's folder:
# the given entry files of src/ and every header of src/ they include, found by
# the compiler itself (-MM), so the copy follows the includes as they change.
# Writes DEPFILE naming all of them, so the build runs this again whenever one
# changes, and touches STAMP.
#
#   cmake -DCXX=<c++ compiler> -DSRC=<repo src/> -DDST=<dest src/> -DSTAMP=<file>
#         -DDEPFILE=<file> "-DENTRIES=lumivex.h;ovo_math.cpp" -P shader_sources.cmake
#
# Headers are scanned as C and as C++ (a shader may be either); sources as C++.

foreach(var CXX SRC DST STAMP DEPFILE ENTRIES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "shader_sources.cmake: ${var} is not set")
  endif()
endforeach()
file(REAL_PATH "${SRC}" src_root)

set(files "")
foreach(entry IN LISTS ENTRIES)
  if(entry MATCHES "\\.h$")
    set(langs "c;c++")
  else()
    set(langs "c++")
  endif()
  foreach(lang IN LISTS langs)
    set(std -std=c11)
    if(lang STREQUAL "c++")
      set(std -std=c++20)
    endif()
    execute_process(
      COMMAND "${CXX}" -MM -MT deps -x ${lang} ${std} "-I${src_root}" "${src_root}/${entry}"
      OUTPUT_VARIABLE deps ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "shader_sources.cmake: scanning ${entry} as ${lang} failed:\n${err}")
    endif()
    # Make's syntax: "deps: a b \<newline> c", a space inside a name as "\ ".
    string(REPLACE "\\\n" " " deps "${deps}")
    string(REPLACE "\\ " "<sp>" deps "${deps}")
    string(REGEX REPLACE "^deps:" "" deps "${deps}")
    string(STRIP "${deps}" deps)
    string(REGEX REPLACE "[ \t\n]+" ";" deps "${deps}")
    foreach(dep IN LISTS deps)
      string(REPLACE "<sp>" " " dep "${dep}")
      file(REAL_PATH "${dep}" dep BASE_DIRECTORY "${src_root}")
      list(APPEND files "${dep}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES files)

set(depline "")
foreach(f IN LISTS files)
  file(RELATIVE_PATH rel "${src_root}" "${f}")
  if(rel MATCHES "^\\.\\./")
    message(FATAL_ERROR "shader_sources.cmake: ${f} is outside ${src_root}: a shader "
                        "source could not find it beside the program")
  endif()
  get_filename_component(dir "${DST}/${rel}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${f}" "${DST}/${rel}" ONLY_IF_DIFFERENT)
  string(REPLACE " " "\\ " f "${f}")
  string(APPEND depline " \\\n  ${f}")
endforeach()

string(REPLACE " " "\\ " stamp "${STAMP}")
file(WRITE "${DEPFILE}" "${stamp}:${depline}\n")
file(TOUCH "${STAMP}")

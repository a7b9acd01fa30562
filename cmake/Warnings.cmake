# Warnings for our own targets only; third-party headers come in as system includes.
option(MORVANE_WERROR "Fail the build on a compiler warning in our own code" OFF)
function(morvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wsign-conversion)
  if(MORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# morvane_library(<name> SOURCES <files>... [DEPS <targets>...])
# A subsystem library from the listed files of the calling folder (sources and
# headers). Headers are included as "<subsystem>/<Header>.h" from the src folder.
function(morvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  morvane_warnings(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Building Orvane for Windows: the cross compilers, and the Qt and libcurl of
# the toolkit (scripts/windows-toolkit.sh), whose folder comes in the
# ORVANE_WINDOWS_TOOLKIT environment variable.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
if(NOT DEFINED ENV{ORVANE_WINDOWS_TOOLKIT})
  message(FATAL_ERROR "ORVANE_WINDOWS_TOOLKIT names no toolkit folder (see scripts/windows.sh)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH $ENV{ORVANE_WINDOWS_TOOLKIT}/qt $ENV{ORVANE_WINDOWS_TOOLKIT}/curl)

# Cross build for Windows (x86_64) with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix);
# tests run under Wine. Also installed beside the CMake package Chatterwick.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CHATTERWICK_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwCommon.cmake)

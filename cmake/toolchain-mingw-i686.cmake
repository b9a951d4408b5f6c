# Cross build for Windows (i686) with Debian's mingw-w64 (g++-mingw-w64-i686-posix);
# tests run under Wine. Also installed beside the CMake package Chatterwick.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CHATTERWICK_MINGW_TRIPLET i686-w64-mingw32)
# Every processor that runs a supported 32-bit Windows has SSE2, and the DLL is
# measurably faster with it (README, Performance). With SSE, GCC for mingw-w64
# realigns the stack where it needs 16 bytes, since a caller gives only 4.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MingwCommon.cmake)

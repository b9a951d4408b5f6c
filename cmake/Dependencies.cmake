# Every dependency is a Debian package. Boost is used header-only.
include(${CMAKE_CURRENT_LIST_DIR}/ChatterwickMachineHeaders.cmake)
add_library(chatterwick_boost INTERFACE)
chatterwick_use_machine_headers(chatterwick_boost boost/version.hpp)

if(CHATTERWICK_BUILD_TESTS)
    # GoogleTest from Debian's source package, built with this preset's compiler
    # and flags, so the same tests run natively, under the sanitizers and in Wine.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

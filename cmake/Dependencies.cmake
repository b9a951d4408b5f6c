# Every dependency is a Debian package. Boost is used header-only; a cross build
# sees only Boost's own folder, never the rest of the host's /usr/include.
find_path(CHATTERWICK_BOOST_ROOT boost/version.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_library(chatterwick_boost INTERFACE)
if(CMAKE_CROSSCOMPILING)
    set(boost_view ${CMAKE_BINARY_DIR}/boost-include)
    file(MAKE_DIRECTORY ${boost_view})
    file(CREATE_LINK ${CHATTERWICK_BOOST_ROOT}/boost ${boost_view}/boost SYMBOLIC)
    target_include_directories(chatterwick_boost SYSTEM INTERFACE ${boost_view})
else()
    target_include_directories(chatterwick_boost SYSTEM INTERFACE ${CHATTERWICK_BOOST_ROOT})
endif()

if(CHATTERWICK_BUILD_TESTS)
    # GoogleTest from Debian's source package, built with this preset's compiler
    # and flags, so the same tests run natively, under the sanitizers and in Wine.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

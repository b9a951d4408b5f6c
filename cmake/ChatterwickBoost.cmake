# Boost, header-only, from the build machine's Debian package, as the usage
# requirement of a target: a cross build sees only Boost's own folder, never
# the rest of the build machine's /usr/include. Used by the source tree and,
# installed beside this file, by find_package(Chatterwick).
function(chatterwick_use_boost target)
    find_path(CHATTERWICK_BOOST_ROOT boost/version.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    if(CMAKE_CROSSCOMPILING)
        set(boost_view ${CMAKE_BINARY_DIR}/boost-include)
        file(MAKE_DIRECTORY ${boost_view})
        file(CREATE_LINK ${CHATTERWICK_BOOST_ROOT}/boost ${boost_view}/boost SYMBOLIC)
        target_include_directories(${target} SYSTEM INTERFACE ${boost_view})
    else()
        target_include_directories(${target} SYSTEM INTERFACE ${CHATTERWICK_BOOST_ROOT})
    endif()
endfunction()

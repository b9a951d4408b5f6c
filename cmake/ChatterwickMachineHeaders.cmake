# Header-only libraries from the build machine's Debian packages, as the usage
# requirement of a target: a cross build sees only each library's own folder
# (a symbolic link in a folder of its own in the build tree), never the rest of
# the build machine's /usr/include. Used by the source tree and, installed
# beside this file, by find_package(Chatterwick).
#
#   chatterwick_use_machine_headers(target boost/version.hpp CLI/CLI.hpp ...)
#
# Each argument is a header that marks its library; its first folder is what
# the target sees.
function(chatterwick_use_machine_headers target)
    foreach(marker IN LISTS ARGN)
        string(REGEX REPLACE "/.*" "" folder ${marker})
        string(TOUPPER "CHATTERWICK_${folder}_ROOT" root)
        find_path(${root} ${marker} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
        if(CMAKE_CROSSCOMPILING)
            set(view ${CMAKE_BINARY_DIR}/machine-include/${folder})
            file(MAKE_DIRECTORY ${view})
            file(CREATE_LINK ${${root}}/${folder} ${view}/${folder} SYMBOLIC)
            target_include_directories(${target} SYSTEM INTERFACE ${view})
        else()
            target_include_directories(${target} SYSTEM INTERFACE ${${root}})
        endif()
    endforeach()
endfunction()

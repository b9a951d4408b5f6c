# Shared part of the mingw-w64 toolchain files. The posix thread flavour of the
# compiler gives the full C++ library; everything of the toolchain is linked
# statically, so that a built DLL or program needs only system DLLs.
set(CMAKE_C_COMPILER ${CHATTERWICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CHATTERWICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CHATTERWICK_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CHATTERWICK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime}")

# In the source tree, tests and tools run under Wine, in a prefix of the build
# tree's own. Installed (beside the CMake package), there is no runner.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE chatterwick_cmake_dir)
cmake_path(GET chatterwick_cmake_dir PARENT_PATH chatterwick_source_dir)
if(EXISTS ${chatterwick_source_dir}/scripts/wine-run.sh)
    set(CMAKE_CROSSCOMPILING_EMULATOR bash ${chatterwick_source_dir}/scripts/wine-run.sh)
endif()

# Warnings are errors on every preset and both compilers.
add_library(chatterwick_warnings INTERFACE)
target_compile_options(chatterwick_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)
# A name that hides another is refused too, except in the GoogleTest programs
# (CHATTERWICK_TEST_PROGRAM): under GCC the lambda that names a table's cases
# hides the parameter that GoogleTest's own INSTANTIATE_TEST_SUITE_P declares.
target_compile_options(chatterwick_warnings INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:CHATTERWICK_TEST_PROGRAM>>>:-Wshadow>)

# GCC 12 reports -Wrestrict falsely, with optimisation on, for the library's
# own std::basic_string code (concatenating a literal and a string, inserting
# into a string); the compiler's later releases no longer do.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(chatterwick_warnings INTERFACE -Wno-restrict)
endif()

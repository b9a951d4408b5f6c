# Warnings are errors on every preset and both compilers.
add_library(chatterwick_warnings INTERFACE)
target_compile_options(chatterwick_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

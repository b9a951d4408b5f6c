# Code pages (kernel32: MultiByteToWideChar, WideCharToMultiByte; the last-error
# code they set is windows.cmake's). The 932 and 20932 tables are generated at
# build time from glibc's iconv by a small native program; nothing calls iconv
# at run time.
add_executable(codepage_table_generator ${CMAKE_CURRENT_LIST_DIR}/codepage_table_generator.cpp)
target_include_directories(codepage_table_generator PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(codepage_table_generator PRIVATE chatterwick_warnings)

set(codepage_tables_source ${CMAKE_CURRENT_BINARY_DIR}/codepage_tables_generated.cpp)
add_custom_command(
    OUTPUT ${codepage_tables_source}
    COMMAND codepage_table_generator ${codepage_tables_source}
    DEPENDS codepage_table_generator
    COMMENT "Generating the code page tables from glibc's CP932 and EUC-JP"
    VERBATIM)

target_sources(chatterwick_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/codepage_api.cpp
    ${CMAKE_CURRENT_LIST_DIR}/codepage_double_byte.cpp
    ${CMAKE_CURRENT_LIST_DIR}/codepage_iso2022jp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/codepage_utf8.cpp
    ${codepage_tables_source})

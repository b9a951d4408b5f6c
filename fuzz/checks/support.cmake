# Checks shared by the fuzz targets and the robustness tests: the form of an
# answer and of a status text, and recording messenger windows. Included from
# fuzz/ and tests/robustness/, whichever comes first defines it.
if(NOT TARGET chatterwick_robustness_support)
    add_library(chatterwick_robustness_support STATIC
        ${CMAKE_CURRENT_LIST_DIR}/response_form.cpp
        ${CMAKE_CURRENT_LIST_DIR}/messenger_windows.cpp)
    target_include_directories(chatterwick_robustness_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
    target_link_libraries(chatterwick_robustness_support
        PUBLIC chatterwick_core chatterwick_hostkit PRIVATE chatterwick_warnings)
endif()

# The floors of the house, one target each: the library's layers, the host's
# side (hostkit/) and the tools' folders. A floor sees the headers of its own
# folder and of the floors it links, and no others: its include path is a
# folder of the build tree holding a single link to the floor's source folder
# (tools/check/ as layers/tools_check/tools/check), so that including a header
# of a floor it does not link fails to compile.
function(chatterwick_layer_headers target folder)
    string(MAKE_C_IDENTIFIER ${folder} view_name)
    set(view ${CMAKE_BINARY_DIR}/layers/${view_name})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${view}>)
    else()
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
    endif()
endfunction()

# A static library of one layer's folder: hidden symbols, warnings as errors.
function(chatterwick_add_layer target folder)
    add_library(${target} STATIC ${ARGN})
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:chatterwick_warnings>)
    chatterwick_layer_headers(${target} ${folder})
endfunction()

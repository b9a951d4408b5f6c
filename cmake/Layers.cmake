# The layers of the library, one target each. A layer sees the headers of its
# own folder and of the layers it links, and no others: its include path is a
# folder of the build tree holding a single link to the layer's source folder,
# so that including a header of a layer it does not link fails to compile.
function(chatterwick_layer_headers target folder)
    set(view ${CMAKE_BINARY_DIR}/layers/${folder})
    file(MAKE_DIRECTORY ${view})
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

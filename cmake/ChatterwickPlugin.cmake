# chatterwick_add_plugin(<target> [<source>...]): a plug-in library built on
# the framework. It links the host face whole (the three exports, DllMain, the
# process-detach path), so the plug-in's own sources need only define
# chatterwick::PLUGIN, and exports exactly load, request and unload: through
# plugin_exports.def on Windows, where it is <target>.dll and has operator new
# of its own (host/dll_heap_windows.cpp), and through
# plugin_exports.map elsewhere, where it is lib<target>.so.
# Used by the source tree and, installed beside this file, by find_package(Chatterwick).
function(chatterwick_add_plugin target)
    add_library(${target} SHARED ${ARGN})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,Chatterwick::host_face>")
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    set(exports ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/plugin_exports)
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
        target_sources(${target} PRIVATE ${exports}.def)
        target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,Chatterwick::dll_heap>")
        # A 32-bit DLL states that it registers no exception handlers on the
        # stack (its C++ exceptions unwind by tables), so that none can be
        # planted there; 64-bit Windows unwinds by tables anyway.
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            target_link_options(${target} PRIVATE -Wl,--no-seh)
        endif()
    else()
        target_sources(${target} PRIVATE ${exports}.map)  # not compiled, listed beside the sources
        target_link_options(${target} PRIVATE -Wl,--version-script=${exports}.map)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports}.map)
        # A symbol left undefined is an error now, not a failure at load time.
        # (The fuzz preset's instrumented runtimes come with the program instead.)
        if(NOT DEFINED CHATTERWICK_LINK_NO_UNDEFINED OR CHATTERWICK_LINK_NO_UNDEFINED)
            target_link_options(${target} PRIVATE -Wl,--no-undefined)
        endif()
    endif()
endfunction()

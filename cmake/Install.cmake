# What `cmake --install` gives the author of a plug-in on the framework: the
# public headers, the libraries of the framework's layers, chatterwick_add_plugin
# with the export definition files it applies, the CMake package Chatterwick
# (find_package(Chatterwick), targets Chatterwick::*) with the toolchain files
# for Windows, the author's guide, and chatterwick-host (tools/CMakeLists.txt),
# all in the component "development", so that a plug-in builds and is checked
# on the installation alone. Chatterwick's own plug-in library is installed by
# host/CMakeLists.txt.
include(CMakePackageConfigHelpers)

set(package_dir lib/cmake/Chatterwick)

# The headers that a plug-in includes, as <chatterwick/...>; the rest of
# protocol/ is the framework's own.
install(FILES
        ${PROJECT_SOURCE_DIR}/protocol/charset.h
        ${PROJECT_SOURCE_DIR}/protocol/handler.h
        ${PROJECT_SOURCE_DIR}/protocol/header_line.h
        ${PROJECT_SOURCE_DIR}/protocol/plugin.h
        ${PROJECT_SOURCE_DIR}/protocol/plugin_context.h
        ${PROJECT_SOURCE_DIR}/protocol/plugin_definition.h
        ${PROJECT_SOURCE_DIR}/protocol/plugin_helpers.h
        ${PROJECT_SOURCE_DIR}/protocol/request.h
        ${PROJECT_SOURCE_DIR}/protocol/response.h
        ${PROJECT_SOURCE_DIR}/protocol/status.h
        ${PROJECT_SOURCE_DIR}/protocol/utf8_text.h
    DESTINATION include/chatterwick
    COMPONENT development)

set_target_properties(chatterwick_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(chatterwick_framework PROPERTIES EXPORT_NAME framework)
set_target_properties(chatterwick_framework_state PROPERTIES EXPORT_NAME framework_state)
set_target_properties(chatterwick_host_face PROPERTIES EXPORT_NAME host_face)
set(installed_layers chatterwick_platform chatterwick_framework chatterwick_framework_state
    chatterwick_host_face)
if(WIN32)
    set_target_properties(chatterwick_dll_heap PROPERTIES EXPORT_NAME dll_heap)
    list(APPEND installed_layers chatterwick_dll_heap)
endif()
install(TARGETS ${installed_layers}
    EXPORT ChatterwickTargets
    ARCHIVE DESTINATION lib COMPONENT development
    LIBRARY DESTINATION lib COMPONENT development
    RUNTIME DESTINATION bin COMPONENT development)
install(EXPORT ChatterwickTargets
    NAMESPACE Chatterwick::
    DESTINATION ${package_dir}
    COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ChatterwickConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/ChatterwickConfig.cmake
    INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ChatterwickConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
        ${CMAKE_CURRENT_BINARY_DIR}/ChatterwickConfig.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/ChatterwickConfigVersion.cmake
        ${CMAKE_CURRENT_LIST_DIR}/ChatterwickMachineHeaders.cmake
        ${CMAKE_CURRENT_LIST_DIR}/ChatterwickPlugin.cmake
        ${CMAKE_CURRENT_LIST_DIR}/plugin_exports.def
        ${CMAKE_CURRENT_LIST_DIR}/plugin_exports.map
        ${CMAKE_CURRENT_LIST_DIR}/MingwCommon.cmake
        ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-i686.cmake
        ${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-x86_64.cmake
    DESTINATION ${package_dir}
    COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/docs/plugin-guide.md
    DESTINATION share/doc/chatterwick
    COMPONENT development)

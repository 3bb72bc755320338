# A cross build still runs its build steps on this machine: tools/ is configured and built on its
# own for the host, and its programs stand in for the tool targets of a native build.
include(ExternalProject)

set(VELQUOR_HOST_CXX_COMPILER c++ CACHE STRING "C++ compiler for the build-time tools")
set(VELQUOR_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(VELQUOR_HOST_TOOLS velquor_page_assets_tool velquor_icon_pixels_tool)
set(_velquor_host_tool_files)
foreach(tool ${VELQUOR_HOST_TOOLS})
    list(APPEND _velquor_host_tool_files
         ${VELQUOR_HOST_TOOLS_DIR}/${tool}${CMAKE_HOST_EXECUTABLE_SUFFIX})
endforeach()

# The cross environment's pkg-config search would hand the host the target's libraries.
ExternalProject_Add(velquor_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
    BINARY_DIR ${VELQUOR_HOST_TOOLS_DIR}
    CONFIGURE_COMMAND
        ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH
        --unset=PKG_CONFIG_SYSROOT_DIR
        ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR} -S <SOURCE_DIR> -B <BINARY_DIR>
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${VELQUOR_HOST_CXX_COMPILER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${_velquor_host_tool_files})

foreach(tool ${VELQUOR_HOST_TOOLS})
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES
        IMPORTED_LOCATION ${VELQUOR_HOST_TOOLS_DIR}/${tool}${CMAKE_HOST_EXECUTABLE_SUFFIX})
    add_dependencies(${tool} velquor_host_tools)
endforeach()

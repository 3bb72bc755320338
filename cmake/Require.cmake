# A missing dependency stops the configure step and names the Debian package that brings it.
find_package(PkgConfig QUIET)
if(NOT PkgConfig_FOUND)
    message(FATAL_ERROR "pkg-config not found: install the Debian package 'pkg-config'")
endif()

macro(velquor_require_pkg target module debian_package)
    if(NOT TARGET PkgConfig::${target})
        pkg_check_modules(${target} QUIET IMPORTED_TARGET ${module})
        if(NOT ${target}_FOUND)
            message(FATAL_ERROR "${module} not found: install the Debian package '${debian_package}'")
        endif()
    endif()
endmacro()

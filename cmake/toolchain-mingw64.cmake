# Cross build for 64-bit Windows with Debian's mingw-w64 (the -posix compilers:
# std::thread and friends need the posix threads model). Third-party libraries
# come from the private prefix that scripts/build-windows-deps fills, and system
# ones from the mingw sysroot; nothing is taken from the host's /usr.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=<repo>/cmake/toolchain-mingw64.cmake ...
#
# Consumers: include(WindowsStatic) after project(). The Windows-GNU platform
# file, loaded by project(), resets CMAKE_FIND_LIBRARY_SUFFIXES to
# ".dll.a;.a;.lib", so a suffix set here would be lost and find_library (and
# pkg_check_modules) would pick DLL import libraries such as libz.dll.a, which
# make -static fail with multiple definitions.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64) # libjpeg-turbo picks its SIMD code from this

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(_velquor_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VELQUOR_WINDOWS_DEPS "${_velquor_root}/build/windows-deps/prefix" CACHE PATH
    "Prefix holding the static Windows libraries (scripts/build-windows-deps)")
# try_compile projects re-read this file; hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELQUOR_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${VELQUOR_WINDOWS_DEPS}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER) # build tools run on the host
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level; -static so the .exe imports only system DLLs (no
# libstdc++, libgcc or winpthread DLL to ship).
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test executables (add_test, try_run) run under wine with the settings our
# tests rely on: see scripts/wine-run.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_velquor_root}/scripts/wine-run")

# pkg-config sees only the private prefix: the host's .pc files describe Linux
# libraries. The prefix's .pc files locate themselves (${pcfiledir}), so no
# sysroot is prepended to their paths.
set(ENV{PKG_CONFIG_LIBDIR} "${VELQUOR_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Every dependency is a Debian 12 package; a missing one stops the configure step and names it.
# The Windows cross build finds the same libraries, static, in the prefix that
# scripts/build-windows-deps fills (cmake/toolchain-mingw64.cmake points every search there).
include(Require)

find_package(Threads REQUIRED)

find_package(Boost 1.74 QUIET)
if(NOT Boost_FOUND)
    message(FATAL_ERROR "Boost headers not found: install the Debian package 'libboost-dev'")
endif()

find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND)
    message(FATAL_ERROR "nlohmann::json not found: install the Debian package 'nlohmann-json3-dev'")
endif()

if(WIN32)
    set(_velquor_windows_deps "(scripts/build-windows-deps builds it into ${VELQUOR_WINDOWS_DEPS})")
    velquor_require_pkg(CURL libcurl "curl ${_velquor_windows_deps}")
    velquor_require_pkg(SPNG spng "libspng ${_velquor_windows_deps}")
    velquor_require_pkg(TURBOJPEG libturbojpeg "libjpeg-turbo ${_velquor_windows_deps}")
    velquor_require_pkg(BROTLIDEC libbrotlidec "brotli ${_velquor_windows_deps}")
    velquor_require_pkg(ZLIB_PC zlib "libz-mingw-w64-dev ${_velquor_windows_deps}")
    if(NOT TARGET ZLIB::ZLIB)
        add_library(ZLIB::ZLIB ALIAS PkgConfig::ZLIB_PC)
    endif()
    # Asio's sockets.
    target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)
else()
velquor_require_pkg(CURL libcurl libcurl4-openssl-dev)
velquor_require_pkg(SPNG spng libspng-dev)
velquor_require_pkg(TURBOJPEG libturbojpeg libturbojpeg0-dev)
velquor_require_pkg(BROTLIDEC libbrotlidec libbrotli-dev)
endif()
# The Linux printer queues; Windows has its own spooler.
if(NOT WIN32)
    find_package(Cups QUIET)
    if(NOT Cups_FOUND)
        message(FATAL_ERROR "libcups not found: install the Debian package 'libcups2-dev'")
    endif()
endif()

# The package's own public roots, not /etc/ssl/certs, which also holds any root added locally.
set(VELQUOR_CA_CERTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH
    "Folder of public root certificates (*.crt) embedded into the logo download")
file(GLOB VELQUOR_CA_CERTS "${VELQUOR_CA_CERTS_DIR}/*.crt")
if(NOT VELQUOR_CA_CERTS)
    message(FATAL_ERROR "no root certificates in ${VELQUOR_CA_CERTS_DIR}: install the Debian package 'ca-certificates'")
endif()
list(SORT VELQUOR_CA_CERTS)

if(VELQUOR_BUILD_DESKTOP)
    find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Widgets WebEngineCore WebEngineWidgets WebChannel)
    if(NOT Qt6_FOUND AND WIN32)
        message(FATAL_ERROR "Qt 6 WebEngine for MinGW not found: Debian has no MinGW build of Qt, "
                            "and Qt WebEngine does not support MinGW. The Windows build leaves the "
                            "desktop program out (VELQUOR_BUILD_DESKTOP=OFF, as the windows preset "
                            "sets it).")
    elseif(NOT Qt6_FOUND)
        message(FATAL_ERROR "Qt 6 WebEngine not found: install the Debian packages "
                            "'qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libgl-dev'")
    endif()
endif()

if(WIN32 AND VELQUOR_BUILD_TESTS)
    # GoogleTest from Debian's own source, built with the cross compiler.
    if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found: install the Debian package 'googletest'")
    endif()
    set(INSTALL_GTEST OFF)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Listed when ctest starts: the build itself runs no wine.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
elseif(VELQUOR_BUILD_TESTS OR VELQUOR_FUZZ)
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
        message(FATAL_ERROR "GoogleTest not found: install the Debian packages 'libgtest-dev libgmock-dev'")
    endif()
    find_package(ZLIB QUIET)
    if(NOT ZLIB_FOUND)
        message(FATAL_ERROR "zlib not found: install the Debian package 'zlib1g-dev'")
    endif()
    if(NOT WIN32)
        # The page table's hash check and the TLS test server; OpenSSL is never needed on Windows.
        velquor_require_pkg(CRYPTO libcrypto libssl-dev)
        find_program(VELQUOR_OPENSSL openssl)
        if(NOT VELQUOR_OPENSSL)
            message(FATAL_ERROR "openssl not found: install the Debian package 'openssl'")
        endif()
    endif()
endif()

if(VELQUOR_BUILD_BENCH)
    find_package(benchmark QUIET)
    if(NOT benchmark_FOUND)
        message(FATAL_ERROR "Google Benchmark not found: install the Debian package 'libbenchmark-dev'")
    endif()
endif()

# Include after project() in the Windows cross build (cmake/toolchain-mingw64.cmake).
# project() loads the Windows-GNU platform file, which makes find_library prefer
# DLL import libraries (.dll.a); with -static those give multiple definitions,
# so only static archives are looked for.
if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()

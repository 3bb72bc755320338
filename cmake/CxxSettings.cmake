# The language level and warnings of every target, the build-time tools' own build included.
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra -Wpedantic)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports std::string concatenation falsely under -O2 (GCC bug 105329).
    add_compile_options(-Wno-restrict)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang 16 has conditionally trivial special members but still reports concepts as 201907,
    # which hides std::expected in libstdc++ 12.
    add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
endif()

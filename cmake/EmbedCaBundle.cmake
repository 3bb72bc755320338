# Writes a C++ source that holds the PEM root certificates of the logo download:
#   cmake -DINPUT_DIR=<folder of *.crt> -DOUTPUT=<file.cpp> -P EmbedCaBundle.cmake
# The text goes in as raw string pieces short enough for every compiler's literal limit.
file(GLOB certificates "${INPUT_DIR}/*.crt")
list(SORT certificates)
set(pem "")
foreach(certificate IN LISTS certificates)
    file(READ "${certificate}" text)
    string(FIND "${text}" ")pem\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${certificate} holds the raw string delimiter )pem\"")
    endif()
    string(APPEND pem "${text}")
    if(NOT pem MATCHES "\n$")
        string(APPEND pem "\n")
    endif()
endforeach()
string(LENGTH "${pem}" length)
set(pieces "")
set(piece_size 30000)
foreach(start RANGE 0 ${length} ${piece_size})
    string(SUBSTRING "${pem}" ${start} ${piece_size} piece)
    string(APPEND pieces "        R\"pem(${piece})pem\",\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
    "// Generated from the public root certificates at build time.\n"
    "#include \"fetch/ca_bundle.hpp\"\n\n"
    "#include <string>\n\n"
    "namespace velquor {\n\n"
    "std::string_view ca_bundle_pem() {\n"
    "    static constexpr std::string_view pieces[] = {\n"
    "${pieces}"
    "    };\n"
    "    static const std::string pem = [] {\n"
    "        std::string text;\n"
    "        for (std::string_view piece : pieces) {\n"
    "            text += piece;\n"
    "        }\n"
    "        return text;\n"
    "    }();\n"
    "    return pem;\n"
    "}\n\n"
    "} // namespace velquor\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

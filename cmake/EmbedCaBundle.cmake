# Writes a C++ source that holds the PEM root certificates of the logo download:
#   cmake -DINPUT=<bundle.pem> -DOUTPUT=<file.cpp> -P EmbedCaBundle.cmake
file(READ "${INPUT}" pem)
string(FIND "${pem}" ")pem\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw string delimiter )pem\"")
endif()
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} at build time.\n"
    "#include \"ca_bundle.hpp\"\n\n"
    "namespace velquor {\n\n"
    "std::string_view ca_bundle_pem() {\n"
    "    static constexpr char pem[] = R\"pem(${pem})pem\";\n"
    "    return {pem, sizeof pem - 1};\n"
    "}\n\n"
    "} // namespace velquor\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

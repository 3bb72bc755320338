// Printer names out of a listing tool's standard output, one name a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquor {

// Decodes the bytes as UTF-8 (each invalid sequence becomes U+FFFD), splits them into lines at LF
// or CR LF, trims Unicode white space off both ends of each line and drops the lines left empty.
// Order and duplicates are kept.
std::vector<std::string> parse_printer_list(std::string_view output);

} // namespace velquor

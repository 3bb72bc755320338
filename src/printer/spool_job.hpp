// The spooler route of a raw print: one document holding the whole job in a single write.
#pragma once

#include "platform/spooler.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view SPOOLER_DOCUMENT_NAME = "Orvale Job";

// Runs open, start document, start page, one write, end page, end document, close; after a step
// fails, only what was opened is ended and closed.
std::expected<void, std::string> spool_job(platform::Spooler& spooler,
                                           std::string_view printer_name, std::string_view job);

} // namespace velquor

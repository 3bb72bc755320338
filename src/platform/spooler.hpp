// One print-spooler session, step by step as a raw document goes to a printer queue. The steps
// mirror the Windows spooler calls so one sequence in the printer library drives every system.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace velquor::platform {

class Spooler {
public:
    virtual ~Spooler() = default;

    // Each step returns whether it succeeded.
    virtual bool open_printer(std::string_view printer_name) = 0;
    // One document of raw bytes, handed to the printer untouched.
    virtual bool start_document(std::string_view document_name) = 0;
    virtual bool start_page() = 0;
    // One write of the whole job; `written` receives the count of bytes the spooler took.
    virtual bool write(const char* bytes, std::uint32_t size, std::uint32_t& written) = 0;
    virtual void end_page() = 0;
    virtual void end_document() = 0;
    virtual void close_printer() = 0;
};

// A session with the system's spooler (CUPS on Linux).
std::unique_ptr<Spooler> make_spooler();

} // namespace velquor::platform

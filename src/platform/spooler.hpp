// One print-spooler session, step by step as a raw document goes to a printer queue. The steps
// mirror the Windows spooler calls so one sequence in the printer library drives every system;
// the document is held from its start until its release, so a job given up on is withdrawn
// before anything of it can print.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace velquor::platform {

// What the spooler made of the release of a held document.
enum class Release {
    released,   // it answered yes: the document prints
    refused,    // it answered no: the document is still held
    unanswered, // no answer came: whether it prints is not known
};

class Spooler {
public:
    virtual ~Spooler() = default;

    // Asked between two pieces of a write with the count taken so far; false stops the write.
    using WriteProgress = std::function<bool(std::uint32_t taken)>;

    // Each step returns whether it succeeded.
    virtual bool open_printer(std::string_view printer_name) = 0;
    // One document of raw bytes, handed to the printer untouched and held until
    // release_document(); a held document never prints by itself.
    virtual bool start_document(std::string_view document_name) = 0;
    virtual bool start_page() = 0;
    // The whole job, in as many pieces as the system's spooler takes at a time; `written`
    // receives the count of bytes the spooler took.
    virtual bool write(const char* bytes, std::uint32_t size, std::uint32_t& written,
                       const WriteProgress& progress) = 0;
    virtual void end_page() = 0;
    // True once the spooler holds the whole document, still held.
    virtual bool end_document() = 0;
    // Lets the held document print: the one step that cannot be taken back.
    virtual Release release_document() = 0;
    // Withdraws the document started and not released, so that it never prints, even when the
    // spooler answers only later or not at all.
    virtual void cancel_document() = 0;
    virtual void close_printer() = 0;
};

// A session with the system's spooler (CUPS on Linux).
std::unique_ptr<Spooler> make_spooler();

} // namespace velquor::platform

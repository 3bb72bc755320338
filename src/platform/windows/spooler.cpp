#include "platform/spooler.hpp"

#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <winspool.h>

#include <optional>
#include <string>
#include <vector>

namespace velquor::platform {
namespace {

// Each step is the spooler call of the same name. The job is paused as soon as StartDocPrinter
// has made it, so that a printer set to start printing while a job still spools prints none of
// it before its release, which ends the document and resumes the job. EndDocPrinter belongs to the
// release: some spoolers (wine's among them) hand a document to its printer right there, paused
// or not. A job withdrawn before its release is deleted and its document aborted.
class WindowsSpooler final : public Spooler {
public:
    WindowsSpooler() = default;
    WindowsSpooler(const WindowsSpooler&) = delete;
    WindowsSpooler& operator=(const WindowsSpooler&) = delete;
    ~WindowsSpooler() override { close_printer(); }

    bool open_printer(std::string_view printer_name) override {
        std::wstring name = to_wide(printer_name);
        return OpenPrinterW(name.data(), &printer_, nullptr) != 0;
    }

    bool start_document(std::string_view document_name) override {
        std::wstring name = to_wide(document_name);
        wchar_t datatype[] = L"RAW";
        DOC_INFO_1W document{};
        document.pDocName = name.data();
        document.pOutputFile = nullptr;
        document.pDatatype = datatype;
        job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&document));
        if (job_ == 0) {
            return false;
        }
        document_open_ = true;
        // A printer that prints directly, without spooling, has no job to pause: it still prints,
        // and a give-up can only delete what is not printed yet.
        paused_ = SetJobW(printer_, job_, 0, nullptr, JOB_CONTROL_PAUSE) != 0;
        return true;
    }

    bool start_page() override { return StartPagePrinter(printer_) != 0; }

    bool write(const char* bytes, std::uint32_t size, std::uint32_t& written,
               const WriteProgress&) override {
        DWORD taken = 0;
        const BOOL wrote = WritePrinter(printer_, const_cast<char*>(bytes), size, &taken);
        written = taken;
        return wrote != 0;
    }

    void end_page() override { EndPagePrinter(printer_); }

    bool end_document() override { return true; }

    Release release_document() override {
        // A document whose end failed is still open, and a withdrawal aborts it.
        if (EndDocPrinter(printer_) == 0) {
            return Release::refused;
        }
        document_open_ = false;
        if (!paused_ || SetJobW(printer_, job_, 0, nullptr, JOB_CONTROL_RESUME) != 0) {
            return Release::released;
        }
        // A spooler that hands the document on at EndDocPrinter (wine's does) has no job left to
        // resume: it has taken the whole of it on already.
        return job_status() ? Release::refused : Release::released;
    }

    void cancel_document() override {
        SetJobW(printer_, job_, 0, nullptr, JOB_CONTROL_DELETE);
        if (document_open_) {
            AbortPrinter(printer_);
            document_open_ = false;
        }
        // A spooler that kept the job anyway (wine's ignores both calls) would print it when the
        // handle closes: the handle is then left open for the life of the process instead.
        const auto status = job_status();
        keep_handle_ = status && (*status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) == 0;
    }

    void close_printer() override {
        if (printer_ != nullptr && !keep_handle_) {
            ClosePrinter(printer_);
        }
        printer_ = nullptr;
    }

private:
    // The job's status bits, or none once the spooler no longer knows the job.
    std::optional<DWORD> job_status() const {
        DWORD needed = 0;
        GetJobW(printer_, job_, 1, nullptr, 0, &needed);
        if (needed == 0) {
            return std::nullopt;
        }
        std::vector<BYTE> info(needed);
        if (GetJobW(printer_, job_, 1, info.data(), needed, &needed) == 0) {
            return std::nullopt;
        }
        return reinterpret_cast<const JOB_INFO_1W*>(info.data())->Status;
    }

    HANDLE printer_ = nullptr;
    DWORD job_ = 0;
    bool document_open_ = false;
    bool paused_ = false;
    bool keep_handle_ = false;
};

} // namespace

std::unique_ptr<Spooler> make_spooler() {
    return std::make_unique<WindowsSpooler>();
}

} // namespace velquor::platform

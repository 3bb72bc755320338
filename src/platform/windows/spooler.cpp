#include "platform/spooler.hpp"

#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <winspool.h>

#include <string>

namespace velquor::platform {
namespace {

// Each step is the spooler call of the same name.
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
        return StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&document)) != 0;
    }

    bool start_page() override { return StartPagePrinter(printer_) != 0; }

    bool write(const char* bytes, std::uint32_t size, std::uint32_t& written) override {
        DWORD taken = 0;
        const BOOL wrote = WritePrinter(printer_, const_cast<char*>(bytes), size, &taken);
        written = taken;
        return wrote != 0;
    }

    void end_page() override { EndPagePrinter(printer_); }

    void end_document() override { EndDocPrinter(printer_); }

    void close_printer() override {
        if (printer_ != nullptr) {
            ClosePrinter(printer_);
            printer_ = nullptr;
        }
    }

private:
    HANDLE printer_ = nullptr;
};

} // namespace

std::unique_ptr<Spooler> make_spooler() {
    return std::make_unique<WindowsSpooler>();
}

} // namespace velquor::platform

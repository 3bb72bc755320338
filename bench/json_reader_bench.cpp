// Reading one 2 KB print request: our streaming reader against nlohmann::json (parse, then read
// the same fields) and simdjson on-demand, on the same body. Prints throughput ratios at the end.
#include "core/print_request.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A receipt as a web page's JSON.stringify writes it: UTF-8 text unescaped, line feeds and the
// ESC/POS commands escaped.
std::string receipt_body() {
    // The JSON string content: escapes stay as backslash sequences, written doubled in C++, while
    // accented letters are raw UTF-8 bytes, so the reader meets both forms.
    std::string text =
        "\\u001ba\\u0001\\u001b!\\u0030Caf\xc3\xa9 du March\xc3\xa9\\n\\u001b!\\u0000"
        "12 rue de la Gare, 75001 Paris\\n\\u001ba\\u0000\\n";
    // Item names, some with multibyte UTF-8 letters.
    const char* items[] = {"Cappuccino grande",
                           "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                           "e",
                           "Croissant",
                           "Jus d'orange press\xc3\xa9",
                           "Pain au chocolat",
                           "Eau min\xc3\xa9rale"};
    // Adds receipt lines until the escaped text reaches 1700 bytes; line cycles through the six
    // items, quantities 1 to 3 and prices 3.80 to 7.80.
    for (int line = 0; text.size() < 1700; ++line) {
        std::string item = items[line % 6];
        // Pads to 28 bytes, not columns: "Croissant" gets 19 spaces, while a name with accented
        // letters shows fewer columns.
        item.resize(28, ' ');
        text += item + "x" + std::to_string(1 + line % 3) + "   " + std::to_string(3 + line % 5) +
                ".80\\n";
    }
    text += "TOTAL                        64.20\\nMerci de votre visite !\\n";
    // Wraps the text into an object with strings, booleans and numbers, so each reader handles
    // every kind of value it reads into PrintRequest.
    return R"({"printer":"POS-80","text":")" + text +
           R"(","cut":true,"drawer":true,"feed":4,"formfeed":false,)"
           R"("qr":"https://shop.invalid/receipt/2024-000123","qr_size":6,)"
           R"("logo":"https://127.0.0.1/logo.png","logo_width":384})";
}

const std::string& body() {
    // Built once on first use, so no benchmark times building it.
    static const std::string text = receipt_body();
    return text;
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        // DoNotOptimize keeps the result alive so the read is not optimized away.
        auto request = velquor::read_print_request(body());
        benchmark::DoNotOptimize(request);
    }
    // Bytes processed let the library report throughput; all three benchmarks use the same body
    // size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

// A missing key or a null gives nullopt; otherwise get<T> converts, throwing on a wrong type.
template <class T> std::optional<T> optional_field(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) {
        return std::nullopt;
    }
    return it->get<T>();
}

void nlohmann_json(benchmark::State& state) {
    for (auto _ : state) {
        // Parses the whole document into a tree each iteration, then reads the same fields from
        // it.
        const auto j = nlohmann::json::parse(body());
        velquor::PrintRequest request;
        request.printer = optional_field<std::string>(j, "printer");
        request.data = optional_field<std::string>(j, "data");
        request.text = optional_field<std::string>(j, "text");
        request.base64 = optional_field<std::string>(j, "base64");
        // Flags and feed fall back to false and 0 when absent.
        request.cut = j.value("cut", false);
        request.drawer = j.value("drawer", false);
        request.feed = j.value<std::uint8_t>("feed", 0);
        request.formfeed = j.value("formfeed", false);
        request.qr = optional_field<std::string>(j, "qr");
        request.qr_size = optional_field<std::uint8_t>(j, "qr_size");
        request.logo = optional_field<std::string>(j, "logo");
        request.logo_width = optional_field<std::uint32_t>(j, "logo_width");
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

void simdjson_on_demand(benchmark::State& state) {
    // The padded copy is made once: a server would read the body into such a buffer.
    const simdjson::padded_string padded(body());
    // The parser is reused across iterations and keeps its buffers between them.
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        velquor::PrintRequest request;
        auto document = parser.iterate(padded);
        // Walks the fields in document order and dispatches on each key; a key matching none is
        // skipped, the parser moving past its value.
        for (auto field : document.get_object()) {
            // .value() throws if the key cannot be read, instead of returning an error code to
            // check.
            const std::string_view key = field.unescaped_key().value();
            auto value = field.value();
            if (key == "printer" || key == "data" || key == "text" || key == "base64" ||
                key == "qr" || key == "logo") {
                std::string text(value.get_string().value());
                // Picks a reference to the member the key names; the last branch can only be logo
                // because of the check above.
                auto& target = key == "printer"  ? request.printer
                               : key == "data"   ? request.data
                               : key == "text"   ? request.text
                               : key == "base64" ? request.base64
                               : key == "qr"     ? request.qr
                                                 : request.logo;
                target = std::move(text);
            } else if (key == "cut") {
                request.cut = value.get_bool().value();
            } else if (key == "drawer") {
                request.drawer = value.get_bool().value();
            } else if (key == "formfeed") {
                request.formfeed = value.get_bool().value();
            } else if (key == "feed") {
                // The casts to narrower types keep only the low bits of larger values.
                request.feed = static_cast<std::uint8_t>(value.get_uint64().value());
            } else if (key == "qr_size") {
                request.qr_size = static_cast<std::uint8_t>(value.get_uint64().value());
            } else if (key == "logo_width") {
                request.logo_width = static_cast<std::uint32_t>(value.get_uint64().value());
            }
        }
        benchmark::DoNotOptimize(request);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body().size()));
}

// These names are the keys RatioReporter looks up.
BENCHMARK(ours)->Name("read_print_request/velquor");
BENCHMARK(nlohmann_json)->Name("read_print_request/nlohmann");
BENCHMARK(simdjson_on_demand)->Name("read_print_request/simdjson_ondemand");

// Keeps the time per iteration of each run to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Remembers each run's time per iteration by benchmark name, then lets the console table print
    // it.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        // The table's end prints first, so the ratios follow it.
        ConsoleReporter::Finalize();
        const double velquor = times_["read_print_request/velquor"];
        // With the velquor benchmark filtered out its time stays 0 and no ratio is printed.
        if (velquor <= 0) {
            return;
        }
        std::printf("body: %zu bytes\n", body().size());
        // The other reader's time divided by ours equals our throughput over theirs: above 1 means
        // ours is faster.
        std::printf("throughput velquor / nlohmann: %.2fx (goal >= 3)\n",
                    times_["read_print_request/nlohmann"] / velquor);
        std::printf("throughput velquor / simdjson on-demand: %.2fx (goal >= 0.7)\n",
                    times_["read_print_request/simdjson_ondemand"] / velquor);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    // A body the reader rejected would time only the failure path, so the run stops first.
    if (!velquor::read_print_request(body())) {
        std::fprintf(stderr, "the benchmark body does not read\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

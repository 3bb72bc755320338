#include "core/settings_json.hpp"

#include "core/json/record.hpp"
#include "core/json_text.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace velquor {

namespace {

using json::field;

constexpr std::array fields = {
    field<&Settings::default_printer>("default_printer"),
    field<&Settings::network_access>("network_access"),
    field<&Settings::light_mode>("light_mode"),
    field<&Settings::port>("port"),
};

constexpr json::RecordShape<Settings> shape = {
    .expecting = "struct Settings",
    .expecting_elements = "struct Settings with 4 elements",
    .fields = fields,
    .required_elements = 1,
};

std::string quoted(const std::optional<std::string>& text) {
    if (!text) {
        return "null";
    }
    // Bytes that are not UTF-8 cannot reach a record.
    return json_string(*text);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

// What stands around and between the members of one written form.
struct Layout {
    std::string_view open;
    std::string_view after_key;
    std::string_view between;
    std::string_view close;
};

constexpr Layout FILE_LAYOUT = {"{\n  ", ": ", ",\n  ", "\n}"};
constexpr Layout COMPACT_LAYOUT = {"{", ":", ",", "}"};

// The members in declaration order.
std::string write_settings(const Settings& settings, const Layout& layout) {
    const std::pair<std::string_view, std::string> members[] = {
        {"default_printer", quoted(settings.default_printer)},
        {"network_access", flag(settings.network_access)},
        {"light_mode", flag(settings.light_mode)},
        {"port", std::to_string(settings.port)},
    };
    std::string out(layout.open);
    for (const auto& [key, value] : members) {
        if (out.size() > layout.open.size()) {
            out += layout.between;
        }
        out += '"';
        out += key;
        out += '"';
        out += layout.after_key;
        out += value;
    }
    out += layout.close;
    return out;
}

// Notepad and other Windows editors start a UTF-8 file with this mark; it is no part of the text.
// Only one, and only at the very start: anywhere else it is a character like any other.
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

} // namespace

std::expected<Settings, std::string> settings_from_text(std::string_view text) {
    if (text.starts_with(UTF8_BYTE_ORDER_MARK)) {
        text.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    }
    return json::read_record(text, shape);
}

std::expected<Settings, std::string> settings_from_json(const nlohmann::json& value) {
    // Read as the text it writes out to, so that both readers word their errors alike; only the
    // position, which would point into that text, is left off.
    const std::string text = compact_json(value);
    json::Reader reader(text);
    auto settings = json::read_record(reader, shape, json::Source::parsed_value);
    if (!settings) {
        return std::unexpected(std::move(settings.error().message));
    }
    return std::move(*settings);
}

std::string settings_to_pretty_json(const Settings& settings) {
    return write_settings(settings, FILE_LAYOUT);
}

std::string settings_to_compact_json(const Settings& settings) {
    return write_settings(settings, COMPACT_LAYOUT);
}

} // namespace velquor

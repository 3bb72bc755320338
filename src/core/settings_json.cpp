#include "core/settings_json.hpp"

#include "core/json/record.hpp"
#include "core/json_text.hpp"

#include <array>
#include <limits>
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

std::string found_value(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return json::found_bool(value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
        return json::found_float(value.get<double>());
    case nlohmann::json::value_t::string:
        return json::found_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        break;
    }
    return json::found_null();
}

std::expected<void, std::string> member_from_json(const nlohmann::json& value, Settings& settings,
                                                  std::size_t index) {
    switch (index) {
    case 0:
        if (value.is_null()) {
            settings.default_printer.reset();
        } else if (value.is_string()) {
            settings.default_printer = value.get<std::string>();
        } else {
            return std::unexpected(json::invalid_type(found_value(value), "a string"));
        }
        return {};
    case 1:
    case 2:
        if (!value.is_boolean()) {
            return std::unexpected(json::invalid_type(found_value(value), "a boolean"));
        }
        (index == 1 ? settings.network_access : settings.light_mode) = value.get<bool>();
        return {};
    default:
        break;
    }
    if (!value.is_number_integer()) {
        return std::unexpected(json::invalid_type(found_value(value), "u16"));
    }
    const bool in_range =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max()
            : value.get<std::int64_t>() >= 0 &&
                  value.get<std::int64_t>() <= std::numeric_limits<std::uint16_t>::max();
    if (!in_range) {
        return std::unexpected(json::invalid_value(found_value(value), "u16"));
    }
    settings.port = static_cast<std::uint16_t>(value.get<std::int64_t>());
    return {};
}

std::string quoted(const std::optional<std::string>& text) {
    if (!text) {
        return "null";
    }
    // Bytes that are not UTF-8 cannot reach a record.
    return json_string(*text);
}

std::string_view flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

std::expected<Settings, std::string> settings_from_text(std::string_view text) {
    return json::read_record(text, shape);
}

std::expected<Settings, std::string> settings_from_json(const nlohmann::json& value) {
    Settings settings;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            const auto field = std::find_if(fields.begin(), fields.end(),
                                            [&](const auto& entry) { return entry.key == key; });
            if (field == fields.end()) {
                continue;
            }
            auto read = member_from_json(member, settings,
                                         static_cast<std::size_t>(field - fields.begin()));
            if (!read) {
                return std::unexpected(std::move(read.error()));
            }
        }
        return settings;
    }
    if (value.is_array()) {
        if (value.empty()) {
            return std::unexpected(json::invalid_length(0, shape.expecting_elements));
        }
        for (std::size_t index = 0; index < value.size() && index < fields.size(); ++index) {
            auto read = member_from_json(value[index], settings, index);
            if (!read) {
                return std::unexpected(std::move(read.error()));
            }
        }
        if (value.size() > fields.size()) {
            return std::unexpected(json::invalid_length(value.size(), "fewer elements in array"));
        }
        return settings;
    }
    return std::unexpected(json::invalid_type(found_value(value), shape.expecting));
}

std::string settings_to_pretty_json(const Settings& settings) {
    return "{\n  \"default_printer\": " + quoted(settings.default_printer) +
           ",\n  \"network_access\": " + std::string(flag(settings.network_access)) +
           ",\n  \"light_mode\": " + std::string(flag(settings.light_mode)) +
           ",\n  \"port\": " + std::to_string(settings.port) + "\n}";
}

std::string settings_to_compact_json(const Settings& settings) {
    return "{\"default_printer\":" + quoted(settings.default_printer) +
           ",\"network_access\":" + std::string(flag(settings.network_access)) +
           ",\"light_mode\":" + std::string(flag(settings.light_mode)) +
           ",\"port\":" + std::to_string(settings.port) + "}";
}

} // namespace velquor

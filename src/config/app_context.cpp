/*
 * Builds the program's AppContext from compiled-in constants and reads semantic version strings.
 * parse_semantic_version peels off the build suffix, then the pre-release suffix, and hands the
 * three dot-separated core parts to read_number. build_app_context copies the identity constants
 * into owned strings and turns APP_VERSION into a SemanticVersion through that same parser. It
 * stores the assets it is given, a fresh permission table and the default window icon.
 */
#include "config/app_context.hpp"

#include "core/identity.hpp"

#include <charconv>
#include <optional>

namespace velquor {

namespace {

// One numeric identifier of a version: digits only, no leading zero unless it is "0".
std::optional<std::uint64_t> read_number(std::string_view text) {
    // from_chars alone would read "07" as 7, so a part of more than one digit that starts with 0
    // is refused here, while "0" on its own passes.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A part that overflows 64 bits fails on the error code. So does a part with anything after
    // its digits, such as a second dot or a letter: "1x" parses only "1", so end stops short of
    // the part's end.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    // The '+' is looked for first, so a '-' inside the build text stays there: "1.0.0-rc.1+b-7"
    // gives build "b-7", pre-release "rc.1" and core "1.0.0". A '+' or '-' with nothing after it
    // makes the whole text invalid.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
        if (version.build.empty()) {
            return std::nullopt;
        }
    }
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
        if (version.pre_release.empty()) {
            return std::nullopt;
        }
    }
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = read_number(text.substr(0, first));
    const auto minor = read_number(text.substr(first + 1, second - first - 1));
    const auto patch = read_number(text.substr(second + 1));
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

WindowDefinition main_window_definition() {
    return WindowDefinition{
        .label = "main",
        .page = "index.html",
        .title = std::string(PRODUCT_NAME),
        .width = 780,
        .height = 664,
        .min_width = 560,
        .min_height = 420,
        .centered = false,
        .visible = true,
        .focused = true,
    };
}

AppContext build_app_context(PageAssets assets) {
    AppContext context;
    context.config.product_name = std::string(PRODUCT_NAME);
    context.config.version = std::string(APP_VERSION);
    context.config.identifier = std::string(APP_IDENTIFIER);
    context.config.main_window = main_window_definition();
    context.config.page_folder = "../ui";
    context.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                   "icons/icon.icns", "icons/icon.ico"};
    context.package.name = std::string(PRODUCT_NAME);
    // The constant always reads; a malformed one would be caught by the context tests.
    context.package.version = parse_semantic_version(APP_VERSION).value_or(SemanticVersion{});
    context.package.authors = std::string(PACKAGE_AUTHORS);
    context.package.description = std::string(PACKAGE_DESCRIPTION);
    context.package.package_name = std::string(PACKAGE_NAME);
    context.permissions = build_permission_table();
    context.assets = assets;
    context.default_window_icon = DEFAULT_WINDOW_ICON;
    return context;
}

} // namespace velquor

// The compiled-in context: the page table, the window icon, the configuration, the grants.
#include "config/app_context.hpp"
#include "config/sha256_base64.hpp"
#include "core/identity.hpp"
#include "support/file_contents.hpp"

#include <spng.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <vector>

namespace velquor {
namespace {

using testing::sha256_base64;

// VELQUOR_SOURCE_DIR is the source tree root given by the build, used to compare embedded assets
// with their files.
const std::filesystem::path source_root = VELQUOR_SOURCE_DIR;

std::string read_source(const std::filesystem::path& relative) {
    // A missing source file reads as empty, which the page test rejects with its non-empty check.
    return testing::file_contents(source_root / relative).value_or("");
}

TEST(PageTable, EveryPageFileReadsBackByteForByte) {
    const PageAssets assets = embedded_page_assets();
    // The table holds exactly these four pages, and read_page_file must turn each entry back into
    // the exact text of its file under ui/.
    ASSERT_EQ(assets.files.size(), 4u);
    for (const char* name : {"index.html", "styles.css", "main.js", "manual.html"}) {
        const std::string plain = read_source(std::filesystem::path("ui") / name);
        ASSERT_FALSE(plain.empty()) << name;
        EXPECT_EQ(read_page_file(assets, std::string("/") + name), plain) << name;
    }
}

// The pages are plain files, so their names are written out; they must be the program's own.
TEST(PageTable, PagesCarryTheProductNameAndDescription) {
    const PageAssets assets = embedded_page_assets();
    const std::string product(PRODUCT_NAME);
    const std::string index = read_page_file(assets, "/index.html").value_or("");
    for (const std::string& line :
         {"<title>" + product + "</title>", "<h1>\xF0\x9F\x96\xA8\xEF\xB8\x8F " + product + "</h1>",
          "<p class=\"sub\">" + std::string(PACKAGE_DESCRIPTION) + "</p>"}) {
        // Each expected line ends in CR LF, so the pages are checked with their CR LF line ends
        // kept.
        EXPECT_NE(index.find(line + "\r\n"), std::string::npos) << line;
    }
    const std::string manual = read_page_file(assets, "/manual.html").value_or("");
    EXPECT_NE(manual.find("<title>" + product + " \xE2\x80\x94 Manual</title>\r\n"),
              std::string::npos);
}

TEST(PageTable, KeysMatchExactly) {
    const PageAssets assets = embedded_page_assets();
    // No normalisation is done: a different case, a missing slash, another extension, an unknown
    // file, an empty key and "/" all miss.
    for (const char* key : {"/Index.html", "index.html", "/index.htm", "/missing.js", "", "/"}) {
        EXPECT_FALSE(read_page_file(assets, key)) << key;
    }
}

TEST(PageTable, BrokenStreamsGiveNoFile) {
    const PageAssets assets = embedded_page_assets();
    const PageFile& original = assets.files[0];
    // The first half of a valid stream and 64 repeated bytes, each served as a one-file table,
    // must both give no file rather than partial text.
    const std::vector<std::uint8_t> truncated(original.data.begin(),
                                              original.data.begin() + original.data.size() / 2);
    const std::vector<std::uint8_t> garbage(64, 0xA5);
    for (const auto* bytes : {&truncated, &garbage}) {
        const PageFile file{"/x.html", *bytes};
        EXPECT_FALSE(
            read_page_file(PageAssets{std::span<const PageFile>(&file, 1), {}}, "/x.html"));
    }
}

TEST(PageTable, ScriptHashIsTakenOverTheLfForm) {
    const PageAssets assets = embedded_page_assets();
    ASSERT_EQ(assets.script_hashes.size(), 1u);
    const std::string stored = read_source("ui/main.js");
    std::string lf;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // A CR is dropped only when an LF follows it, so only CR LF pairs shrink and a lone CR is
        // kept.
        if (!(stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')) {
            lf += stored[i];
        }
    }
    ASSERT_NE(lf, stored) << "main.js is expected to have CR LF line ends";
    EXPECT_EQ(assets.script_hashes[0], "'sha256-" + sha256_base64(lf) + "'");
    EXPECT_NE(assets.script_hashes[0], "'sha256-" + sha256_base64(stored) + "'");
    // 53 is the 8 characters of "'sha256-", the 44 base64 characters of a 32-byte digest and the
    // closing quote.
    EXPECT_EQ(assets.script_hashes[0].size(), 53u);
}

TEST(PageTable, TypesFollowTheExtension) {
    EXPECT_EQ(page_mime_type("/index.html"), "text/html");
    EXPECT_EQ(page_mime_type("/styles.css"), "text/css");
    EXPECT_EQ(page_mime_type("/main.js"), "text/javascript");
}

TEST(WindowIcon, IsTheFirstImageOfTheIconFile) {
    ASSERT_EQ(DEFAULT_WINDOW_ICON.width, 32u);
    ASSERT_EQ(DEFAULT_WINDOW_ICON.height, 32u);
    // 32 by 32 pixels at 4 bytes each gives 4096.
    ASSERT_EQ(DEFAULT_WINDOW_ICON.rgba.size(), 4096u);

    const std::string ico = read_source("icons/icon.ico");
    // Needs at least the 6-byte header and six 16-byte directory entries.
    ASSERT_GE(ico.size(), 6u + 6 * 16);
    // Reads a little-endian unsigned value of 1 to 4 bytes starting at at, building it from the
    // highest byte down.
    const auto le = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(ico[at + i]);
        }
        return value;
    };
    // Offset 4 of the header holds the image count.
    ASSERT_EQ(le(4, 2), 6u);
    const int sides[] = {32, 16, 24, 48, 64, 0}; // 0 stands for 256
    for (int i = 0; i < 6; ++i) {
        // Each directory entry gives the width in its first byte and the image's data offset at
        // +12, and every image must start with the PNG signature.
        EXPECT_EQ(static_cast<int>(le(6 + 16 * i, 1)), sides[i]) << i;
        const std::uint32_t offset = le(6 + 16 * i + 12, 4);
        EXPECT_EQ(ico.substr(offset, 4), "\x89PNG") << i;
    }

    spng_ctx* ctx = spng_ctx_new(0);
    // Decodes the first entry, taking its size from +8 and its data offset from +12.
    spng_set_png_buffer(ctx, ico.data() + le(6 + 12, 4), le(6 + 8, 4));
    std::vector<std::uint8_t> pixels(4096);
    ASSERT_EQ(spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0), 0);
    spng_ctx_free(ctx);
    EXPECT_TRUE(std::ranges::equal(pixels, DEFAULT_WINDOW_ICON.rgba));

    const auto pixel = [&](int x, int y) {
        // Pixels are stored row by row, so pixel (x, y) starts at (y*32+x)*4; for (3, 16) that is
        // (512+3)*4 = 2060.
        return DEFAULT_WINDOW_ICON.rgba.subspan((y * 32 + x) * 4, 4);
    };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "corners are transparent";
    EXPECT_EQ(pixel(31, 31)[3], 0);
    EXPECT_TRUE(
        std::ranges::equal(pixel(3, 16), std::array<std::uint8_t, 4>{0x25, 0x63, 0xEB, 255}))
        << "blue at the edge of the square";
}

TEST(AppContext, CarriesTheConfiguration) {
    const AppContext context = build_app_context(embedded_page_assets());
    const WindowDefinition& main = context.config.main_window;
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Velquor");
    // std::tie compares all four window sizes in one check.
    EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height),
              std::make_tuple(780, 664, 560, 420));
    EXPECT_FALSE(main.centered);
    EXPECT_EQ(context.config.version, "0.3.0");
    EXPECT_EQ(context.package.version, (SemanticVersion{0, 3, 0, "", ""}));
    EXPECT_EQ(context.package.description,
              "Print receipts instantly from any web POS \xE2\x80\x94 no dialog, no delay.");
    EXPECT_FALSE(context.config.content_security_policy);
    EXPECT_EQ(context.default_window_icon.rgba.data(), DEFAULT_WINDOW_ICON.rgba.data());
    // Entry 4 of the bundle icons is the .ico file checked above.
    EXPECT_EQ(context.config.bundle_icons[4], "icons/icon.ico");
}

TEST(AppContext, SemanticVersions) {
    EXPECT_EQ(parse_semantic_version("1.22.333-rc.1+build.5"),
              (SemanticVersion{1, 22, 333, "rc.1", "build.5"}));
    for (const char* bad :
         {"", "0.3", "0.3.0.0", "01.3.0", "0.3.x", "0.3.0-", "0.3.0+", "-1.3.0"}) {
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
    }
}

TEST(PermissionTable, GrantsTheDefaultSetToBothWindowsForLocalPagesOnly) {
    const PermissionTable table = build_permission_table();
    EXPECT_TRUE(table.denied.empty());
    // The allowed table has one entry for each granted operation, and each is checked below.
    EXPECT_EQ(table.allowed.size(), std::size(BuiltinOperations::granted));
    for (std::string_view operation : BuiltinOperations::granted) {
        EXPECT_TRUE(operation_allowed(table, operation, "main", PageOrigin::local)) << operation;
        EXPECT_TRUE(operation_allowed(table, operation, "manual", PageOrigin::local)) << operation;
        EXPECT_FALSE(operation_allowed(table, operation, "main", PageOrigin::remote)) << operation;
        // Window labels match exactly, so a different case, a prefix or an added suffix gets
        // nothing.
        for (const char* label : {"other", "Main", "mai", "main2", ""}) {
            EXPECT_FALSE(operation_allowed(table, operation, label, PageOrigin::local)) << label;
        }
    }
    // Withheld operations are refused on both windows.
    for (std::string_view operation : BuiltinOperations::withheld) {
        EXPECT_FALSE(operation_allowed(table, operation, "main", PageOrigin::local)) << operation;
        EXPECT_FALSE(operation_allowed(table, operation, "manual", PageOrigin::local)) << operation;
    }
}

TEST(PermissionTable, ARefusalOutweighsAGrant) {
    PermissionTable table = build_permission_table();
    // A refusal for "manual" on local pages removes that window's grant while "main" keeps it.
    table.denied["event.listen"].push_back({PageOrigin::local, {"manual"}, {}});
    EXPECT_TRUE(operation_allowed(table, "event.listen", "main", PageOrigin::local));
    EXPECT_FALSE(operation_allowed(table, "event.listen", "manual", PageOrigin::local));
}

} // namespace
} // namespace velquor

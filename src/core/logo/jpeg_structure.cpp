#include "core/logo/jpeg_structure.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace velquor {
namespace {

constexpr std::uint8_t SOS = 0xda;
constexpr std::uint8_t EOI = 0xd9;
constexpr std::uint8_t APP14 = 0xee;
// libjpeg refuses frames of more components than this.
constexpr std::size_t MAX_COMPONENTS = 10;
constexpr std::uint64_t BLOCK_SAMPLES = 64;
constexpr std::uint64_t BLOCK_COEFFICIENT_BYTES = 64 * 2;

struct Component {
    std::uint8_t id = 0;
    int h = 1;
    int v = 1;
};

struct Frame {
    std::array<Component, MAX_COMPONENTS> components{};
    int count = 0;
};

std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

std::uint32_t u16_at(std::string_view bytes, std::size_t at) {
    return std::uint32_t{byte_at(bytes, at)} << 8 | byte_at(bytes, at + 1);
}

bool is_frame_marker(std::uint8_t marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers that carry no length: restarts, TEM and a stray start of image.
bool is_bare_marker(std::uint8_t marker) {
    return (marker >= 0xd0 && marker <= 0xd8) || marker == 0x01;
}

// The position of the marker that ends the entropy-coded data starting at `at`: FF 00 is a data
// byte, FF fill bytes may run up to a marker, and restart markers belong to the scan.
std::size_t end_of_entropy_data(std::string_view bytes, std::size_t at) {
    while ((at = bytes.find('\xff', at)) != std::string_view::npos) {
        std::size_t next = at + 1;
        while (next < bytes.size() && byte_at(bytes, next) == 0xff) {
            ++next;
        }
        if (next == bytes.size()) {
            break;
        }
        const std::uint8_t marker = byte_at(bytes, next);
        if (marker != 0x00 && !(marker >= 0xd0 && marker <= 0xd7)) {
            return next - 1;
        }
        at = next + 1;
    }
    return bytes.size();
}

void read_frame(JpegStructure& s, Frame& frame, std::string_view payload, std::uint8_t marker) {
    if (payload.size() < 6 || payload.size() != 6 + 3 * std::size_t{byte_at(payload, 5)} ||
        byte_at(payload, 5) > MAX_COMPONENTS) {
        return; // the decoder refuses it
    }
    s.height = u16_at(payload, 1);
    s.width = u16_at(payload, 3);
    s.components = frame.count = byte_at(payload, 5);
    s.progressive = marker == 0xc2 || marker == 0xca;
    for (int c = 0; c < frame.count; ++c) {
        const std::uint8_t factors = byte_at(payload, 6 + 3 * c + 1);
        frame.components[c] = {byte_at(payload, 6 + 3 * c), std::clamp(factors >> 4, 1, 4),
                               std::clamp(factors & 0x0f, 1, 4)};
        s.max_h_samples = std::max(s.max_h_samples, frame.components[c].h);
        s.max_v_samples = std::max(s.max_v_samples, frame.components[c].v);
    }
    for (int c = 0; c < frame.count; ++c) {
        const Component& k = frame.components[c];
        const std::uint64_t across = div_up(std::uint64_t{s.width} * k.h, 8 * s.max_h_samples);
        const std::uint64_t down = div_up(std::uint64_t{s.height} * k.v, 8 * s.max_v_samples);
        s.coefficient_bytes +=
            div_up(across, k.h) * k.h * div_up(down, k.v) * k.v * BLOCK_COEFFICIENT_BYTES;
    }
}

// The samples one scan covers, laid out as libjpeg lays out its MCUs.
std::uint64_t scan_samples(const JpegStructure& s, const Frame& frame, std::string_view payload) {
    const int in_scan = payload.empty() ? 0 : byte_at(payload, 0);
    if (payload.size() < 1 + 2 * std::size_t(in_scan)) {
        return 0;
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < in_scan; ++i) {
        const auto* k =
            std::find_if(frame.components.begin(), frame.components.begin() + frame.count,
                         [&](const Component& c) { return c.id == byte_at(payload, 1 + 2 * i); });
        if (k == frame.components.begin() + frame.count) {
            continue;
        }
        if (in_scan == 1) {
            blocks += div_up(std::uint64_t{s.width} * k->h, 8 * s.max_h_samples) *
                      div_up(std::uint64_t{s.height} * k->v, 8 * s.max_v_samples);
        } else {
            blocks += div_up(s.width, 8 * s.max_h_samples) * div_up(s.height, 8 * s.max_v_samples) *
                      k->h * k->v;
        }
    }
    return blocks * BLOCK_SAMPLES;
}

} // namespace

JpegStructure read_jpeg_structure(std::string_view bytes) {
    JpegStructure s;
    Frame frame;
    bool frame_seen = false;
    std::size_t at = 2; // past the start of image
    while (at < bytes.size()) {
        // Bytes before a marker and FF fill bytes are skipped, as libjpeg does (with a warning
        // the decoder turns into a refusal).
        at = bytes.find('\xff', at);
        while (at < bytes.size() && byte_at(bytes, at) == 0xff) {
            ++at;
        }
        if (at >= bytes.size()) {
            break;
        }
        const std::uint8_t marker = byte_at(bytes, at++);
        if (marker == EOI) {
            break;
        }
        if (marker == 0x00 || is_bare_marker(marker)) {
            continue;
        }
        if (at + 2 > bytes.size()) {
            break;
        }
        const std::size_t length = std::max<std::size_t>(u16_at(bytes, at), 2);
        if (at + length > bytes.size()) {
            break;
        }
        const std::string_view payload = bytes.substr(at + 2, length - 2);
        at += length;
        if (is_frame_marker(marker) && !frame_seen) {
            frame_seen = true;
            read_frame(s, frame, payload, marker);
        } else if (marker == APP14 && s.scans == 0 && payload.size() >= 12 &&
                   payload.starts_with("Adobe")) {
            s.adobe = true;
        } else if (marker == SOS) {
            if (s.scans == 0) {
                s.multiple_scans =
                    s.progressive || (!payload.empty() && byte_at(payload, 0) < s.components);
            }
            ++s.scans;
            const std::uint64_t samples = scan_samples(s, frame, payload);
            const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - s.scan_samples;
            s.scan_samples += std::min(samples, room);
            at = end_of_entropy_data(bytes, at);
        }
    }
    if (!s.multiple_scans) {
        s.coefficient_bytes = 0;
    }
    return s;
}

} // namespace velquor

// JPEG streams written by hand, for layouts the encoders on this machine cannot make: CMYK with and
// without Adobe's marker, and progressive files with a chosen scan sequence. Every 8×8 block is
// flat (DC only, quantised by 1), so every decoded sample is exactly the one written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

// Bits of entropy-coded data, most significant first, with a 0 stuffed after every FF byte.
class JpegBitWriter {
public:
    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8) {
                flush_byte();
            }
        }
    }
    // Pads the last byte with 1 bits, as encoders do.
    std::string finish() {
        while (filled_ != 0) {
            put(1, 1);
        }
        return std::move(out_);
    }

private:
    void flush_byte() {
        out_ += static_cast<char>(byte_);
        if (byte_ == 0xff) {
            out_ += '\0';
        }
        byte_ = 0;
        filled_ = 0;
    }
    std::string out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

inline std::string jpeg_segment(std::uint8_t marker, const std::string& payload) {
    const std::size_t length = payload.size() + 2;
    return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xff)} +
           payload;
}

inline std::string jpeg_u16(std::uint32_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xff)};
}

// A Huffman table of class 0 (DC) or 1 (AC) whose symbols all have codes of `length` bits,
// assigned in order: symbol i gets code i.
inline std::string jpeg_huffman_table(int table_class, int length,
                                      const std::vector<std::uint8_t>& symbols) {
    std::string payload{static_cast<char>(table_class << 4)};
    for (int l = 1; l <= 16; ++l) {
        payload += static_cast<char>(l == length ? symbols.size() : 0);
    }
    payload.append(symbols.begin(), symbols.end());
    return jpeg_segment(0xc4, payload);
}

inline std::string jpeg_head(std::uint8_t frame_marker, std::uint32_t width, std::uint32_t height,
                             int components, std::optional<std::uint8_t> adobe_transform) {
    std::string out = "\xff\xd8";
    if (adobe_transform) {
        // version 100, no flags, then the colour transform
        out += jpeg_segment(0xee, std::string("Adobe\0\x64\0\0\0\0", 11) +
                                      static_cast<char>(*adobe_transform));
    }
    out += jpeg_segment(0xdb, std::string(1, '\0') + std::string(64, '\1'));
    std::string frame = "\x08" + jpeg_u16(height) + jpeg_u16(width);
    frame += static_cast<char>(components);
    for (int c = 1; c <= components; ++c) {
        frame += {static_cast<char>(c), '\x11', '\0'};
    }
    return out + jpeg_segment(frame_marker, frame);
}

inline std::string jpeg_scan_header(int components, std::uint8_t first, std::uint8_t last) {
    std::string payload{static_cast<char>(components)};
    for (int c = 1; c <= components; ++c) {
        payload += {static_cast<char>(c), '\0'};
    }
    payload += {static_cast<char>(first), static_cast<char>(last), '\0'};
    return jpeg_segment(0xda, payload);
}

// A baseline JPEG of flat 8×8 blocks: `blocks[c]` holds component c's sample of each block, in
// raster order, (width / 8) × (height / 8) of them (both multiples of 8). `adobe_transform` adds
// Adobe's APP14 marker with that colour transform.
inline std::string flat_block_jpeg(std::uint32_t width, std::uint32_t height,
                                   const std::vector<std::vector<std::uint8_t>>& blocks,
                                   std::optional<std::uint8_t> adobe_transform = std::nullopt) {
    const int components = static_cast<int>(blocks.size());
    std::string out = jpeg_head(0xc0, width, height, components, adobe_transform);
    // DC differences of size 0 to 11 get 4-bit codes; the AC table holds only end-of-block.
    out += jpeg_huffman_table(0, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    out += jpeg_huffman_table(1, 1, {0x00});
    out += jpeg_scan_header(components, 0, 63);
    JpegBitWriter bits;
    std::vector<int> previous(components, 0);
    for (std::size_t b = 0; b < blocks[0].size(); ++b) {
        for (int c = 0; c < components; ++c) {
            // A flat block of sample v has the DC coefficient 8 × (v − 128).
            const int dc = 8 * (int{blocks[c][b]} - 128);
            const int diff = dc - previous[c];
            previous[c] = dc;
            int size = 0;
            while ((diff < 0 ? -diff : diff) >> size) {
                ++size;
            }
            bits.put(static_cast<std::uint32_t>(size), 4);
            bits.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
            bits.put(0, 1); // end of block
        }
    }
    return out + bits.finish() + "\xff\xd9";
}

// A grey progressive JPEG, all mid grey: one DC scan, then the same AC scan (coefficients 1 to
// 63, nothing in them) `ac_scans` times. Each AC scan is a few bytes of end-of-band runs, yet the
// decoder visits every block of the image in it.
inline std::string repeated_scan_jpeg(std::uint32_t width, std::uint32_t height, int ac_scans) {
    const std::uint64_t blocks = std::uint64_t{(width + 7) / 8} * ((height + 7) / 8);
    std::string out = jpeg_head(0xc2, width, height, 1, std::nullopt);
    out += jpeg_huffman_table(0, 1, {0x00}); // DC difference 0
    out += jpeg_huffman_table(1, 1, {0xe0}); // a run of 2^14 + 14 more bits of empty bands
    out += jpeg_scan_header(1, 0, 0);
    JpegBitWriter dc;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        dc.put(0, 1);
    }
    out += dc.finish();
    JpegBitWriter ac;
    for (std::uint64_t covered = 0; covered < blocks; covered += 32767) {
        ac.put(0, 1);
        ac.put(0x3fff, 14);
    }
    const std::string ac_scan = jpeg_scan_header(1, 1, 63) + ac.finish();
    for (int i = 0; i < ac_scans; ++i) {
        out += ac_scan;
    }
    return out + "\xff\xd9";
}

} // namespace velquor::testing

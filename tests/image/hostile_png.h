// Malformed and hostile PNG files, each with the error it must give.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "image/image.h"
#include "tests/image/png_files.h"

using namespace tessoir;

namespace hostile_png {

using png_files::Bytes;

struct HostileCase {
    std::string name;
    Bytes file;
    ImageError error;
    size_t max_allocation = 0;  // when non-zero: no single request may be larger
};

// A small valid grey image whose parts the cases break.
inline png_files::PngParts base() {
    Bytes rows(16 * 16);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
    return png_files::sample_png(16, 16, 8, png_files::GREY, rows);
}

// The offset of the first byte of chunk `type` (its length field) in a file.
inline size_t chunk_at(const Bytes& file, const char* type) {
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length =
            (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
        if (std::equal(type, type + 4, file.begin() + static_cast<ptrdiff_t>(at + 4))) return at;
        at += 12 + length;
    }
    return file.size();
}

inline Bytes with_byte_flipped(Bytes file, size_t at) {
    file[at] ^= 0x01;
    return file;
}

inline Bytes cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// Refused from the header: nothing near the claimed size may be asked for.
constexpr size_t SMALL_ALLOCATION = 256 * 1024;

inline std::vector<HostileCase> cases() {
    using namespace png_files;
    std::vector<HostileCase> out;
    const Bytes good = assemble(base());
    const size_t idat = chunk_at(good, "IDAT");
    const size_t iend = chunk_at(good, "IEND");

    out.push_back({"signature_byte_5", with_byte_flipped(good, 5), ImageError::FORMAT});
    out.push_back({"signature_only", Bytes(SIGNATURE.begin(), SIGNATURE.end()), ImageError::FORMAT});
    out.push_back({"ihdr_width_damaged", with_byte_flipped(good, 8 + 8 + 3), ImageError::FORMAT});
    out.push_back({"idat_crc", with_byte_flipped(good, iend - 1), ImageError::FORMAT});
    out.push_back({"idat_adler", with_byte_flipped(good, iend - 5), ImageError::FORMAT});
    out.push_back({"cut_in_idat", cut(good, idat + 20), ImageError::FORMAT});
    out.push_back({"cut_before_iend", cut(good, iend), ImageError::FORMAT});
    out.push_back({"cut_in_iend_crc", cut(good, good.size() - 2), ImageError::FORMAT});
    out.push_back({"iend_crc", with_byte_flipped(good, good.size() - 1), ImageError::FORMAT});
    {
        PngParts p = base();
        p.image.resize(p.image.size() / 2);  // a whole chunk around half a zlib stream
        out.push_back({"idat_stream_short", assemble(p), ImageError::FORMAT});
    }
    {
        PngParts p = base();
        p.after_image = chunk("tEXt", {'a', 0, 'b'});
        Bytes file = assemble(p);
        // A chunk that is not used is skipped unread, its checksum too.
        out.push_back({"trailing_text_crc", with_byte_flipped(file, chunk_at(file, "IEND") - 1), ImageError::NONE});
    }
    {
        PngParts p = base();
        p.before_image = chunk("tEXt", {'a', 0, 'b'});
        Bytes file = assemble(p);
        // A chunk length far past the end of the file.
        file[chunk_at(file, "tEXt")] = 0x7F;
        out.push_back({"chunk_length_past_end", file, ImageError::FORMAT, SMALL_ALLOCATION});
    }
    for (auto [name, width, height] :
         {std::tuple{"zero_width", 0u, 16u}, std::tuple{"zero_height", 16u, 0u},
          std::tuple{"width_2_to_31", 0x80000000u, 1u}, std::tuple{"width_above_16384", 16385u, 1u},
          std::tuple{"height_above_16384", 1u, 16385u}}) {
        PngParts p = base();
        p.header = ihdr(width, height, 8, GREY);
        out.push_back({name, assemble(p), ImageError::FORMAT, SMALL_ALLOCATION});
    }
    {
        // The promise of a bomb: 16384 x 16384 at 16-bit RGBA (2 GiB of samples) from a
        // kilobyte of compressed zeros.
        PngParts p;
        p.header = ihdr(16384, 16384, 16, RGBA);
        p.image = deflate(Bytes(1 << 20, 0), 9);
        out.push_back({"bomb_claimed_size", assemble(p), ImageError::FORMAT, SMALL_ALLOCATION});
    }
    {
        // A real bomb behind a small image: 10 MB of zeros after its 16 rows.
        Bytes raw(16 * 17 + 10'000'000, 0);
        PngParts p = base();
        p.image = deflate(raw, 9);
        // Decoded or refused, but never expanded in memory.
        HostileCase c{"bomb_past_the_image", assemble(p), ImageError::NONE, SMALL_ALLOCATION};
        out.push_back(c);
    }
    {
        // Compressed text that expands 1000 times.
        PngParts p = base();
        Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
        const Bytes packed = deflate(Bytes(10'000'000, 'A'), 9);
        text.insert(text.end(), packed.begin(), packed.end());
        p.before_image = chunk("zTXt", text);
        Bytes file = assemble(p);
        // Skipped unread: decoded, and never expanded.
        out.push_back({"text_bomb", file, ImageError::NONE, 2 * file.size() + SMALL_ALLOCATION});
    }
    {
        const Bytes indices = {0, 1, 2, 7};
        out.push_back(
            {"index_beyond_palette_8_bit", assemble(indexed_png(4, 1, 8, indices, Bytes(12, 50))), ImageError::FORMAT});
        out.push_back({"index_beyond_palette_2_bit", assemble(indexed_png(4, 1, 2, {0, 1, 2, 3}, Bytes(9, 50))),
                       ImageError::FORMAT});
        PngParts no_palette = indexed_png(4, 1, 8, {0, 0, 0, 0}, Bytes(12, 50));
        no_palette.before_image.clear();
        out.push_back({"indexed_without_palette", assemble(no_palette), ImageError::FORMAT});
        // Entries past what the depth can address are part of the palette, as editors write them.
        out.push_back({"palette_longer_than_depth", assemble(indexed_png(4, 1, 1, {0, 1, 0, 1}, Bytes(9, 50))),
                       ImageError::NONE});
    }
    {
        PngParts p = base();
        p.header = ihdr(16, 16, 4, RGB);  // RGB has no 4-bit form
        out.push_back({"rgb_at_4_bits", assemble(p), ImageError::FORMAT});
    }
    return out;
}

}  // namespace hostile_png

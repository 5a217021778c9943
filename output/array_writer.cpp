#include "output/array_writer.h"

#include <bit>
#include <vector>

#include "output/aplib.h"
#include "output/codec_choice.h"
#include "output/huffman.h"
#include "output/lz77.h"
#include "output/lz77_optimal.h"
#include "output/rle.h"
#include "output/symbol.h"

namespace tessoir {

namespace {

// --- Text building ----------------------------------------------------------------------

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_hex8(std::string& text, uint8_t value) {
    char piece[4] = {'0', 'x', HEX_DIGITS[value >> 4], HEX_DIGITS[value & 15]};
    text.append(piece, sizeof piece);
}

void append_hex16(std::string& text, uint16_t value) {
    char piece[6] = {'0',
                     'x',
                     HEX_DIGITS[value >> 12],
                     HEX_DIGITS[(value >> 8) & 15],
                     HEX_DIGITS[(value >> 4) & 15],
                     HEX_DIGITS[value & 15]};
    text.append(piece, sizeof piece);
}

// The emitted block: bytes, read as 8-bit elements or as 16-bit little-endian elements.
struct Block {
    std::span<const uint8_t> bytes;
    bool wide;
    size_t count() const { return wide ? bytes.size() / 2 : bytes.size(); }
    void append_element(std::string& text, size_t i) const {
        if (wide)
            append_hex16(text, uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        else
            append_hex8(text, bytes[i]);
    }
};

void write_elements(std::string& text, const Block& block, std::string_view line_start, bool comma_at_line_end) {
    const size_t per_line = block.wide ? 8 : 16;
    const size_t n = block.count();
    text.reserve(text.size() + n * (block.wide ? 8 : 6) + n / per_line * line_start.size() + 64);
    for (size_t i = 0; i < n; ++i) {
        if (i % per_line == 0) text += line_start;
        block.append_element(text, i);
        if (i + 1 < n && (comma_at_line_end || (i + 1) % per_line != 0)) text += ", ";
    }
}

void write_c(std::string& text, const WriterOptions& options, const std::string& symbol, const Block& block,
             uint32_t count) {
    // With a header the declaration there gives the array its external linkage, in C++ too.
    text += options.declared_in_header ? "const unsigned " : "extern const unsigned ";
    text += block.wide ? "short " : "char ";
    text += symbol;
    text += '[';
    text += std::to_string(count);
    text += "] ";
    // The console's 32-bit copies and DMA need word-aligned data.
    if (options.align_arrays || options.declared_in_header) text += "__attribute__ ((aligned (4))) ";
    text += "= {";
    write_elements(text, block, "\n", true);
    text += "\n};\n\n";
}

void write_gas(std::string& text, const WriterOptions& options, const std::string& symbol, const Block& block) {
    text += "\t.SECTION " + options.section_name + "\n\t.ALIGN 2\n\t.GLOBAL " + symbol + "\n" + symbol + ":";
    write_elements(text, block, block.wide ? "\n\t.short " : "\n\t.byte ", false);
    text += "\n\t.SIZE " + symbol + ", " + std::to_string(block.bytes.size()) + "\n\n";
}

void write_armasm(std::string& text, const WriterOptions& options, const std::string& symbol, const Block& block) {
    text += "\tAREA " + options.section_name + ", DATA, READONLY\n\tALIGN\n\tEXPORT " + symbol + "\n" + symbol;
    write_elements(text, block, block.wide ? "\n\tDCW " : "\n\tDCB ", false);
    text += "\n";
}

void write_comment(std::string& text, std::string_view mark, std::string_view name, size_t size) {
    text += mark;
    text += '\n';
    text += mark;
    text += ' ';
    text += make_comment_name(name);
    text += " (" + std::to_string(size) + " uncompressed bytes)\n";
    text += mark;
    text += '\n';
}

// A whole stream as the packed block, with room behind it for the pad byte of a 16-bit block;
// an empty stream (the codec cannot pack this block) gives 0.
size_t take_stream(std::vector<uint8_t> stream, std::vector<uint8_t>& work) {
    const size_t length = stream.size();
    work = std::move(stream);
    work.push_back(0);
    return length;
}

// The codec of a block `smallest` chose.
Compressor compressor_of(BlockCodec codec) {
    switch (codec) {
        case BlockCodec::LZ77_VRAM:
            return Compressor::LZ77_VRAM;
        case BlockCodec::RLE:
            return Compressor::RLE;
        case BlockCodec::HUFFMAN:
            return Compressor::HUFFMAN;
        case BlockCodec::PLAIN:
            break;
    }
    return Compressor::SMALLEST;  // nothing packed
}

// Compresses src with the chosen compressor into work; returns the packed length or 0, and
// sets codec to the codec of the stream.
size_t compress_block(ArrayWriter& writer, std::span<const uint8_t> src, std::vector<uint8_t>& work,
                      Compressor& codec) {
    const size_t length = src.size();
    const size_t capacity = length + length / 8 + 64;
    codec = writer.options.compressor;
    switch (codec) {
        case Compressor::LZ77:
            work.assign(capacity, 0);
            return lz77_compress(writer.lz77, src, work);
        case Compressor::LZ77_OPTIMAL:
            return take_stream(lz77_compress_optimal(src, false), work);
        case Compressor::LZ77_VRAM:
            return take_stream(lz77_compress_optimal(src, true), work);
        case Compressor::SMALLEST: {
            ChosenBlock chosen = smallest_block(src, lz77_compress_optimal(src, true));
            codec = compressor_of(chosen.codec);
            return take_stream(std::move(chosen.stream), work);
        }
        case Compressor::RLE:
            return take_stream(rle_compress(src), work);
        case Compressor::HUFFMAN:
            return take_stream(huffman_compress(src), work);
        case Compressor::APLIB:
            work.assign(capacity, 0);
            return aplib_pack(src, work);
        case Compressor::APLIB_SAFE:
            break;
    }
    work.assign(capacity + APLIB_HEADER_SIZE, 0);
    return aplib_safe_pack(src, work);
}

// The compression step and the syntax step shared by both writers. src holds the block as
// bytes (16-bit values low byte first); count is the caller's element count.
void write_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                 std::span<const uint8_t> src, uint32_t count, bool wide, bool compress) {
    std::vector<uint8_t> work;
    std::span<const uint8_t> emitted = src;
    size_t unpacked = src.size();
    Compressor codec = writer.options.compressor;
    if (compress) {
        std::vector<uint8_t> padded;
        std::span<const uint8_t> packing = src;
        const size_t padded_length = packing_length(writer.options.compressor, src.size());
        if (padded_length != src.size()) {
            padded.assign(src.begin(), src.end());
            padded.resize(padded_length, 0);
            packing = padded;
        }
        // Still measured against the block as given: the padding must pay for itself too.
        size_t packed = compress_block(writer, packing, work, codec);
        if (packed != 0 && packed < src.size()) {
            unpacked = packing.size();
            // A C array without a header is declared by the length it unpacks to.
            count = static_cast<uint32_t>(wide ? unpacked / 2 : unpacked);
            size_t emitted_size = packed;
            if (wide && packed % 2 != 0) {
                // The last value's high byte is the zero behind the packed data.
                work[packed] = 0;
                ++emitted_size;
            }
            emitted = std::span<const uint8_t>(work.data(), emitted_size);
        } else {
            writer.messages({MessageKind::NOT_COMPRESSED, {}, {std::string(name)}});
        }
    }

    const Block block{emitted, wide};
    const WriterOptions& options = writer.options;
    // Without a header a C array keeps the caller's count, packed or not; with one it is
    // declared by what it holds, so that sizeof gives the bytes written.
    if (options.declared_in_header) count = static_cast<uint32_t>(block.count());
    writer.written.push_back({symbol, wide, options.syntax == Syntax::C ? count : block.count(), emitted.size(),
                              unpacked, emitted.data() != src.data()});
    WrittenArray& array = writer.written.back();
    if (array.compressed) array.codec = codec;
    // Pictures are drawn from the block as given, without the padding for video memory.
    if (writer.keep_plain_blocks) array.plain.assign(src.begin(), src.end());
    switch (options.syntax) {
        case Syntax::RAW:
            out.append(reinterpret_cast<const char*>(emitted.data()), emitted.size());
            break;
        case Syntax::C:
            write_c(out, options, symbol, block, count);
            break;
        case Syntax::GAS:
            write_gas(out, options, symbol, block);
            break;
        case Syntax::ARMASM:
            write_armasm(out, options, symbol, block);
            break;
    }
}

}  // namespace

size_t packing_length(Compressor compressor, size_t length) {
    switch (compressor) {
        case Compressor::LZ77_VRAM:
        case Compressor::SMALLEST:
            return length + length % 2;
        case Compressor::RLE:
            return (length + 3) / 4 * 4;
        default:
            return length;
    }
}

void write_size_comment(std::string& out, Syntax syntax, std::string_view name, size_t size) {
    if (syntax == Syntax::C) write_comment(out, "//", name, size);
    if (syntax == Syntax::GAS) write_comment(out, "@", name, size);
    if (syntax == Syntax::ARMASM) write_comment(out, ";", name, size);
}

void write_u8_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                    std::span<const uint8_t> bytes, bool compress) {
    write_array(writer, out, name, symbol, bytes, uint32_t(bytes.size()), false, compress);
}

void write_u16_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                     std::span<const uint16_t> values, bool compress) {
    if constexpr (std::endian::native == std::endian::little) {
        auto bytes = std::as_bytes(values);
        write_array(writer, out, name, symbol, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                    uint32_t(values.size()), true, compress);
    } else {
        std::vector<uint8_t> bytes(values.size() * 2);
        for (size_t i = 0; i < values.size(); ++i) {
            bytes[2 * i] = uint8_t(values[i]);
            bytes[2 * i + 1] = uint8_t(values[i] >> 8);
        }
        write_array(writer, out, name, symbol, bytes, uint32_t(values.size()), true, compress);
    }
}

}  // namespace tessoir

#include "output/array_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/messages.h"
#include "output/aplib.h"
#include "output/lz77.h"
#include "output/symbol.h"

CompressorKind compressor = COMPRESSOR_LZ77;

namespace {

bool align_arrays = false;
Lz77Encoder lz77_encoder;
std::string section_name = ".rodata";

constexpr size_t FLUSH_SIZE = 64 * 1024;
// --- File primitives --------------------------------------------------------------------

void note_error(OutputFile& out, int error) {
    if (out.error == 0) out.error = error;
}

// Writes all of data, retrying short writes; keeps the first failure.
void write_all(OutputFile& out, std::string_view data) {
    if (out.error != 0 || out.fd == -1) return;
    while (!data.empty()) {
        ssize_t written = ::write(out.fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            note_error(out, errno);
            return;
        }
        if (written == 0) {
            note_error(out, EIO);
            return;
        }
        data.remove_prefix(size_t(written));
    }
}

void flush(OutputFile& out) {
    write_all(out, out.buffer);
    out.buffer.clear();
}

mode_t creation_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0664 & ~mask;
}

bool open_in_place(OutputFile& out) {
    out.fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (out.fd == -1) {
        note_error(out, errno);
        return false;
    }
    return true;
}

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

// Writes the elements, flushing the text whenever it has grown large.
void write_elements(OutputFile& out, const Block& block, std::string& text, std::string_view line_start,
                    bool comma_at_line_end) {
    const size_t per_line = block.wide ? 8 : 16;
    const size_t n = block.count();
    for (size_t i = 0; i < n; ++i) {
        if (i % per_line == 0) {
            text += line_start;
            if (text.size() >= FLUSH_SIZE) {
                write_text(out, text);
                text.clear();
            }
        }
        block.append_element(text, i);
        if (i + 1 < n && (comma_at_line_end || (i + 1) % per_line != 0)) text += ", ";
    }
}

void write_c(OutputFile& out, const std::string& symbol, const Block& block, uint32_t count) {
    std::string text;
    text.reserve(std::min<size_t>(FLUSH_SIZE + 256, block.count() * 8 + 256));
    text += block.wide ? "extern const unsigned short " : "extern const unsigned char ";
    text += symbol;
    text += '[';
    text += std::to_string(count);
    text += "] ";
    if (align_arrays) text += "__attribute__ ((aligned (4))) ";
    text += "= {";
    write_elements(out, block, text, "\n", true);
    text += "\n};\n\n";
    write_text(out, text);
}

void write_gas(OutputFile& out, const std::string& symbol, const Block& block) {
    std::string text;
    text.reserve(std::min<size_t>(FLUSH_SIZE + 256, block.count() * 8 + 256));
    text += "\t.SECTION " + section_name + "\n\t.ALIGN 2\n\t.GLOBAL " + symbol + "\n" + symbol + ":";
    write_elements(out, block, text, block.wide ? "\n\t.short " : "\n\t.byte ", false);
    text += "\n\t.SIZE " + symbol + ", " + std::to_string(block.bytes.size()) + "\n\n";
    write_text(out, text);
}

void write_armasm(OutputFile& out, const std::string& symbol, const Block& block) {
    std::string text;
    text.reserve(std::min<size_t>(FLUSH_SIZE + 256, block.count() * 8 + 256));
    text += "\tAREA " + section_name + ", DATA, READONLY\n\tALIGN\n\tEXPORT " + symbol + "\n" + symbol;
    write_elements(out, block, text, block.wide ? "\n\tDCW " : "\n\tDCB ", false);
    text += "\n";
    write_text(out, text);
}

void write_comment(OutputFile& out, std::string_view mark, std::string_view name, int32_t size) {
    std::string text;
    text += mark;
    text += '\n';
    text += mark;
    text += ' ';
    text += make_comment_name(name);
    text += " (" + std::to_string(size) + " uncompressed bytes)\n";
    text += mark;
    text += '\n';
    write_text(out, text);
}

// Compresses src with the chosen compressor into work; returns the packed length or 0.
size_t compress_block(std::span<const uint8_t> src, std::vector<uint8_t>& work) {
    const size_t length = src.size();
    size_t capacity = length + length / 8 + 64;
    if (compressor == COMPRESSOR_LZ77) {
        work.assign(capacity, 0);
        return lz77_compress(lz77_encoder, src, work);
    }
    if (compressor == COMPRESSOR_APLIB) {
        work.assign(capacity, 0);
        return aplib_pack(src, work);
    }
    work.assign(capacity + APLIB_HEADER_SIZE, 0);
    return aplib_safe_pack(src, work);
}

// The compression step and the syntax step shared by both writers. src holds the block as
// bytes (16-bit values low byte first); count is the caller's element count.
bool write_array(OutputFile& out, const std::string& name, std::span<const uint8_t> src, uint32_t count, bool wide,
                 bool compress, OutputFormat format) {
    std::vector<uint8_t> work;
    std::span<const uint8_t> emitted = src;
    if (compress) {
        size_t packed = compress_block(src, work);
        if (packed != 0 && packed < src.size()) {
            size_t emitted_size = packed;
            if (wide && packed % 2 != 0) {
                // The last value's high byte is the zero behind the packed data.
                work[packed] = 0;
                ++emitted_size;
            }
            emitted = std::span<const uint8_t>(work.data(), emitted_size);
        } else {
            std::fprintf(stderr, "%scouldn't compress ", PREFIX_WARNING);
            std::fwrite(name.data(), 1, name.size(), stderr);
            std::fputs(", saving normal!", stderr);
        }
    }

    const Block block{emitted, wide};
    if (format == FORMAT_RAW) {
        write_text(out, std::string_view(reinterpret_cast<const char*>(emitted.data()), emitted.size()));
    } else if (format == FORMAT_C) {
        write_c(out, make_symbol(name), block, count);
    } else if (format == FORMAT_GAS) {
        write_gas(out, make_symbol(name), block);
    } else if (format == FORMAT_ARMASM) {
        write_armasm(out, make_symbol(name), block);
    }
    return out.error == 0;
}

}  // namespace

void set_align_arrays(bool align) { align_arrays = align; }

void lz77_reset_window() { lz77_encoder = Lz77Encoder{}; }

void set_section_name(std::string_view name) { section_name = std::string(name); }

bool open_output(OutputFile& out, const std::string& path) {
    out = OutputFile{};
    out.path = path;

    // Devices, pipes and the like are written where they are: a rename would replace them.
    // A link to a regular file is followed, so that the file behind it gets the new data.
    std::string target = path;
    struct stat info {};
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return open_in_place(out);
        target = resolved;
        std::free(resolved);
        exists = ::stat(target.c_str(), &info) == 0;
    }
    if (exists && !S_ISREG(info.st_mode)) return open_in_place(out);
    // A file the user has made read-only stays as it is, as it would if opened for writing.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        note_error(out, errno);
        return false;
    }

    // A short name beside the target, so that any name the directory can hold can be saved.
    const size_t slash = target.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".tessoir-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd == -1) {
        note_error(out, errno);
        return false;
    }
    // A file that is replaced keeps its permission bits, as it would if truncated in place.
    if (::fchmod(fd, exists ? (info.st_mode & 07777) : creation_mode()) != 0) {
        note_error(out, errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    out.fd = fd;
    out.path = target;
    out.temp_path = temp;
    return true;
}

size_t write_text(OutputFile& out, std::string_view text) {
    if (text.size() >= FLUSH_SIZE) {
        flush(out);
        write_all(out, text);
        return text.size();
    }
    out.buffer.append(text);
    if (out.buffer.size() >= FLUSH_SIZE) flush(out);
    return text.size();
}

int close_output(OutputFile& out) {
    if (out.fd == -1) {
        note_error(out, EBADF);
    } else {
        flush(out);
        if (::close(out.fd) != 0) note_error(out, errno);
        out.fd = -1;
        if (!out.temp_path.empty()) {
            if (out.error == 0 && ::rename(out.temp_path.c_str(), out.path.c_str()) != 0) note_error(out, errno);
            if (out.error != 0) ::unlink(out.temp_path.c_str());
            out.temp_path.clear();
        }
    }
    out.buffer.clear();
    out.buffer.shrink_to_fit();
    return out.error == 0 ? 0 : -1;
}

void write_c_comment(OutputFile& out, std::string_view name, int32_t size) { write_comment(out, "//", name, size); }

void write_gas_comment(OutputFile& out, std::string_view name, int32_t size) { write_comment(out, "@", name, size); }

void write_armasm_comment(OutputFile& out, std::string_view name, int32_t size) { write_comment(out, ";", name, size); }

bool write_u8_array(OutputFile& out, std::string name, std::span<const uint8_t> bytes, bool compress,
                    OutputFormat format) {
    return write_array(out, name, bytes, uint32_t(bytes.size()), false, compress, format);
}

bool write_u16_array(OutputFile& out, std::string name, std::span<const uint16_t> values, bool compress,
                     OutputFormat format) {
    if constexpr (std::endian::native == std::endian::little) {
        auto bytes = std::as_bytes(values);
        return write_array(out, name, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                           uint32_t(values.size()), true, compress, format);
    } else {
        std::vector<uint8_t> bytes(values.size() * 2);
        for (size_t i = 0; i < values.size(); ++i) {
            bytes[2 * i] = uint8_t(values[i]);
            bytes[2 * i + 1] = uint8_t(values[i] >> 8);
        }
        return write_array(out, name, bytes, uint32_t(values.size()), true, compress, format);
    }
}

int save_file(const std::string& path, const std::function<void(OutputFile&)>& write) {
    OutputFile out;
    bool opened = open_output(out, path);
    if (opened) write(out);
    if (!opened || close_output(out) != 0) {
        std::fprintf(stderr, "\n%scannot write %s: %s\n", PREFIX_ERROR, path.c_str(), std::strerror(out.error));
        return -1;
    }
    return 0;
}

/*
 * Drives a Game Boy Advance emulator core inside the test process and exchanges data with the ROM
 * in it through a shared block in external work RAM. The functions that use this mailbox need a
 * successful load_rom first. A caller normally places data in work RAM, builds commands that name
 * the returned addresses, passes them to run_commands, and reads the outcome as results, memory
 * bytes or a captured frame. Emulated time moves on only while a frame runs, so the ROM sees host
 * writes made between two frames as one step.
 */
#include "tests/console/console_machine.h"

#include <cstring>
#include <memory>

// The emulator's headers depend on its build flags, which it does not include itself.
#include <mgba-util/vfs.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/flags.h>
#include <mgba/gba/core.h>

namespace {

// Frames the ROM may take for one request (an aPLib depack of a full-screen bitmap takes a
// few dozen).
constexpr int FRAME_LIMIT = 1200;

void silent_log(struct mLogger*, int, enum mLogLevel, const char*, va_list) {}
struct mLogger silent_logger = {silent_log, nullptr};

}  // namespace

// Owns the core and the pixel buffer it draws into. The core keeps a raw pointer to that buffer,
// so the vector must not be resized after start.
struct Console {
    mCore* core = nullptr;
    std::vector<color_t> video;
    // The path last given to load_rom, where empty means the ROM built by CMake. The first value
    // differs from empty, which makes shared_console load that ROM on first use.
    std::string loaded_rom = "?";
    uint32_t request = 0;

    Console() = default;
    // A copy would shut down the same core a second time.
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    // The configuration is a member of the core, so it is released while the core still exists.
    ~Console() {
        if (!core) return;
        mCoreConfigDeinit(&core->config);
        core->deinit(core);
    }
};

namespace {

// Gives a host pointer straight into emulated memory, so writes through it need no bus access.
// Null when the memory block is too small for a ConsoleBlock.
ConsoleBlock* mailbox(Console& console) {
    size_t size = 0;
    void* ewram = mCoreGetMemoryBlock(console.core, CONSOLE_BLOCK_ADDRESS, &size);
    return size >= sizeof(ConsoleBlock) ? static_cast<ConsoleBlock*>(ewram) : nullptr;
}

bool start(Console& console, std::string* why) {
    mLogSetDefaultLogger(&silent_logger);
    console.core = GBACoreCreate();
    if (!console.core || !console.core->init(console.core)) {
        // Keeps the destructor from shutting down a core that was not initialised.
        console.core = nullptr;
        *why = "the emulator core cannot be created";
        return false;
    }
    // No configuration file is read: no BIOS file is set, so the built-in BIOS is used.
    mCoreInitConfig(console.core, nullptr);
    console.video.assign(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
    // The last argument is the row stride in pixels, not bytes.
    console.core->setVideoBuffer(console.core, console.video.data(), SCREEN_WIDTH);
    return true;
}

}  // namespace

// The failure text outlives the call: once starting or loading has failed, later calls return null
// with the same reason instead of trying again.
Console* shared_console(std::string* why) {
    static std::unique_ptr<Console> console;
    static std::string failure;
    if (!console && failure.empty()) {
        auto fresh = std::make_unique<Console>();
        if (start(*fresh, &failure)) console = std::move(fresh);
    }
    // A test may have left another ROM loaded, so the CMake one is put back before the console is
    // handed out.
    if (console && console->loaded_rom != "" && !load_rom(*console, "", &failure)) {
        console.reset();
    }
    if (!console) *why = failure;
    return console.get();
}

bool load_rom(Console& console, const std::string& path, std::string* why) {
    const std::string file = path.empty() ? std::string(TESSOIR_CONSOLE_ROM) : path;
    VFile* vf = VFileOpen(file.c_str(), O_RDONLY);
    if (!vf) {
        *why = "cannot open ROM " + file;
        return false;
    }
    if (!console.core->loadROM(console.core, vf)) {
        // The file is closed here only when the core refuses it; otherwise the core goes on using
        // it.
        vf->close(vf);
        *why = "the emulator does not take ROM " + file;
        return false;
    }
    console.core->reset(console.core);
    console.loaded_rom = path;
    console.request = 0;
    ConsoleBlock* block = mailbox(console);
    if (!block) {
        *why = "external work RAM is not reachable";
        return false;
    }
    // Cleared so that the match below comes from the ROM just started, not from a value left in
    // memory. The ROM has ten frames to set it.
    block->magic = 0;
    for (int frame = 0; frame < 10; frame++) {
        console.core->runFrame(console.core);
        if (block->magic == CONSOLE_MAGIC) return true;
    }
    *why = "ROM " + file + " never opened its mailbox";
    return false;
}

// A table entry is 8 bytes, address then size, so entry 2 starts 16 bytes into the table. The
// entries are read through the bus because the table is given as a console address.
std::vector<LinkedBlob> linked_blobs(Console& console) {
    ConsoleBlock* block = mailbox(console);
    std::vector<LinkedBlob> blobs;
    for (uint32_t i = 0; i < block->linked_count; i++) {
        uint32_t entry = block->linked_table + 8 * i;
        blobs.push_back(
            {console.core->busRead32(console.core, entry), console.core->busRead32(console.core, entry + 4)});
    }
    return blobs;
}

std::vector<uint8_t> read_memory(Console& console, uint32_t address, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>(console.core->busRead8(console.core, address + i));
    return bytes;
}

// Writes nothing, and reports nothing, when the range starts below the data area or ends behind
// work RAM.
void write_work_ram(Console& console, uint32_t address, std::span<const uint8_t> bytes) {
    size_t size = 0;
    auto* ewram = static_cast<uint8_t*>(mCoreGetMemoryBlock(console.core, CONSOLE_BLOCK_ADDRESS, &size));
    const uint32_t offset = address - CONSOLE_BLOCK_ADDRESS;
    if (address < CONSOLE_DATA_ADDRESS || offset + bytes.size() > size) return;
    std::memcpy(ewram + offset, bytes.data(), bytes.size());
}

// Returns an empty list for an empty request too, without a reason, so callers that take empty for
// failure must pass at least one command.
std::vector<uint32_t> run_commands(Console& console, const std::vector<ConsoleCommand>& commands, std::string* why) {
    ConsoleBlock* block = mailbox(console);
    if (commands.size() > CONSOLE_MAX_COMMANDS) {
        *why = "too many commands for one request";
        return {};
    }
    for (size_t i = 0; i < commands.size(); i++) {
        block->commands[i] = commands[i];
        // A slot the ROM does not fill then reads as failed instead of showing the result of an
        // earlier request.
        block->results[i] = CONSOLE_FAILED;
    }
    block->command_count = static_cast<uint32_t>(commands.size());
    // The new number is the start signal, and the ROM is finished when it shows the same number in
    // done.
    block->request = ++console.request;
    for (int frame = 0; frame < FRAME_LIMIT; frame++) {
        console.core->runFrame(console.core);
        if (block->done == console.request)
            return std::vector<uint32_t>(block->results, block->results + commands.size());
    }
    *why = "the ROM did not finish its commands within " + std::to_string(FRAME_LIMIT) + " frames";
    return {};
}

std::vector<uint16_t> capture_frame(Console& console) {
    // The last commands may have ended in the middle of a frame, so a further one is run with
    // their register values in force.
    console.core->runFrame(console.core);
    std::vector<uint16_t> frame(console.video.size());
    for (size_t i = 0; i < frame.size(); i++) {
        // Each 5-bit channel c arrives as (c << 3) | (c >> 2): its top five bits are c.
        const uint32_t pixel = console.video[i];
        // For example 0x00FF0094 has red 0x94 >> 3 = 18 and blue 31, which gives 0x7C12.
        frame[i] = static_cast<uint16_t>(((pixel >> 3) & 0x1F) | (((pixel >> 11) & 0x1F) << 5) |
                                         (((pixel >> 19) & 0x1F) << 10));
    }
    return frame;
}

// Rounds the size up to a multiple of 4, so 5 bytes take 8. The sum is formed in 64 bits so that
// it does not wrap before the comparison, and a failed request leaves the area as it was.
uint32_t reserve(WorkRamArea& area, size_t size) {
    const uint64_t end = uint64_t{area.next} + ((size + 3) & ~size_t{3});
    if (end > CONSOLE_DATA_END) return 0;
    const uint32_t address = area.next;
    area.next = static_cast<uint32_t>(end);
    return address;
}

uint32_t place(Console& console, WorkRamArea& area, std::span<const uint8_t> bytes) {
    const uint32_t address = reserve(area, bytes.size());
    if (address) write_work_ram(console, address, bytes);
    return address;
}

ConsoleCommand copy_command(uint32_t source, uint32_t destination, uint32_t size) {
    return {CONSOLE_OP_COPY, source, destination, size, 0, 0};
}

// Both strides share one field, the source in the low half and the destination in the high half:
// 128 and 64 give 0x00400080. Each must therefore fit in 16 bits.
ConsoleCommand copy_rect_command(uint32_t source, uint32_t destination, uint32_t row_bytes, uint32_t rows,
                                 uint32_t source_stride, uint32_t destination_stride) {
    return {CONSOLE_OP_COPY_RECT,
            source,
            destination,
            row_bytes,
            rows,
            (source_stride & 0xFFFF) | (destination_stride << 16)};
}

ConsoleCommand lz77_command(uint32_t stream, uint32_t destination) {
    return {CONSOLE_OP_LZ77_WRAM, stream, destination, 0, 0, 0};
}

ConsoleCommand lz77_vram_command(uint32_t stream, uint32_t destination) {
    return {CONSOLE_OP_LZ77_VRAM, stream, destination, 0, 0, 0};
}

ConsoleCommand huffman_command(uint32_t stream, uint32_t destination) {
    return {CONSOLE_OP_HUFFMAN, stream, destination, 0, 0, 0};
}

ConsoleCommand rle_command(uint32_t stream, uint32_t destination) {
    return {CONSOLE_OP_RLE_WRAM, stream, destination, 0, 0, 0};
}

ConsoleCommand rle_vram_command(uint32_t stream, uint32_t destination) {
    return {CONSOLE_OP_RLE_VRAM, stream, destination, 0, 0, 0};
}

// The two widths share a field: 4 to 8 bits gives 0x0804.
ConsoleCommand bit_unpack_command(uint32_t source, uint32_t destination, uint32_t source_bytes, uint32_t source_bits,
                                  uint32_t destination_bits, uint32_t offset) {
    return {CONSOLE_OP_BIT_UNPACK, source, destination, source_bytes, source_bits | (destination_bits << 8), offset};
}

ConsoleCommand aplib_command(uint32_t stream, uint32_t stream_size, uint32_t destination, uint32_t capacity) {
    return {CONSOLE_OP_APLIB, stream, destination, capacity, stream_size, 0};
}

ConsoleCommand write16_command(uint32_t address, uint16_t value) {
    return {CONSOLE_OP_WRITE16, address, value, 0, 0, 0};
}

// The length counts halfwords, not bytes as in copy_command.
ConsoleCommand fill16_command(uint32_t destination, uint16_t value, uint32_t halfwords) {
    return {CONSOLE_OP_FILL16, destination, value, halfwords, 0, 0};
}

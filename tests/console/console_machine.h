// The emulated console that runs the test ROM: one per test process (the emulator library
// costs about 0.1 s to load), driven through the ROM's mailbox in external work RAM.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/console/rom/protocol.h"

inline constexpr int SCREEN_WIDTH = 240;
inline constexpr int SCREEN_HEIGHT = 160;

inline constexpr uint32_t VRAM_ADDRESS = 0x06000000;
inline constexpr uint32_t PALETTE_ADDRESS = 0x05000000;
inline constexpr uint32_t REG_DISPCNT = 0x04000000;
inline constexpr uint32_t REG_BG0CNT = 0x04000008;
inline constexpr uint32_t REG_BG0HOFS = 0x04000010;
inline constexpr uint32_t REG_BG0VOFS = 0x04000012;
inline constexpr uint32_t OBJ_VRAM_ADDRESS = 0x06010000;  // sprite tiles in the text modes
inline constexpr uint32_t OBJ_PALETTE_ADDRESS = 0x05000200;
inline constexpr uint32_t OAM_ADDRESS = 0x07000000;

struct Console;

// The shared console, started on first use with the test ROM built by CMake. Null (with
// the reason in *why) when the emulator cannot start or the ROM does not come up.
Console* shared_console(std::string* why);

// Loads another ROM image (a test ROM linked with extra data) or, with an empty path, the
// ROM built by CMake, and waits until its mailbox is ready. Returns false with the reason.
bool load_rom(Console& console, const std::string& path, std::string* why);

// Address and size of each data block the loaded ROM publishes in its linked table.
std::vector<LinkedBlob> linked_blobs(Console& console);

// Reads any memory of the console through its bus (ROM, work RAM, video and palette memory).
std::vector<uint8_t> read_memory(Console& console, uint32_t address, size_t size);
// Writes into external work RAM, where the host puts the data the commands work on.
void write_work_ram(Console& console, uint32_t address, std::span<const uint8_t> bytes);

// Runs the commands on the ROM and waits until it reports them finished. Returns one result
// per command, or an empty list with the reason in *why when the ROM did not finish.
std::vector<uint32_t> run_commands(Console& console, const std::vector<ConsoleCommand>& commands, std::string* why);

// Renders one whole frame with the registers as the last commands left them and returns it in
// 15-bit colour (red bits 0-4, green 5-9, blue 10-14), SCREEN_WIDTH x SCREEN_HEIGHT, row by row.
std::vector<uint16_t> capture_frame(Console& console);

// Hands out 4-byte aligned room in the data area of external work RAM.
struct WorkRamArea {
    uint32_t next = CONSOLE_DATA_ADDRESS;
};
// Copies bytes into the data area; returns their address, or 0 when the area is full.
uint32_t place(Console& console, WorkRamArea& area, std::span<const uint8_t> bytes);
// Reserves room; returns its address, or 0 when the area is full.
uint32_t reserve(WorkRamArea& area, size_t size);

// Command builders.
ConsoleCommand copy_command(uint32_t source, uint32_t destination, uint32_t size);
ConsoleCommand copy_rect_command(uint32_t source, uint32_t destination, uint32_t row_bytes, uint32_t rows,
                                 uint32_t source_stride, uint32_t destination_stride);
ConsoleCommand lz77_command(uint32_t stream, uint32_t destination);
// The other BIOS unpacking calls: SWI 0x12 (LZ77 into video memory), 0x13 (Huffman), 0x14
// (run-length into work RAM), 0x15 (run-length into video memory).
ConsoleCommand lz77_vram_command(uint32_t stream, uint32_t destination);
ConsoleCommand huffman_command(uint32_t stream, uint32_t destination);
ConsoleCommand rle_command(uint32_t stream, uint32_t destination);
ConsoleCommand rle_vram_command(uint32_t stream, uint32_t destination);
// SWI 0x10: source_bytes of source_bits-wide values widened to destination_bits each, offset
// added to every value but 0 (to 0 too with bit 31 set); the destination 4-byte aligned.
ConsoleCommand bit_unpack_command(uint32_t source, uint32_t destination, uint32_t source_bytes, uint32_t source_bits,
                                  uint32_t destination_bits, uint32_t offset);
ConsoleCommand aplib_command(uint32_t stream, uint32_t stream_size, uint32_t destination, uint32_t capacity);
ConsoleCommand write16_command(uint32_t address, uint16_t value);
ConsoleCommand fill16_command(uint32_t destination, uint16_t value, uint32_t halfwords);

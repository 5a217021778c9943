/* The test ROM: waits for the host to fill the mailbox in external work RAM, runs the
 * commands found there (copies, BIOS unpacking, aPLib depacking, register writes) and
 * reports each result, then waits for the next request. */
#include <stdint.h>

#include "depack.h"
#include "protocol.h"

#define REG_WAITCNT (*(volatile uint16_t*)0x04000204u)

void bios_lz77_unpack_wram(const void* stream, void* destination);
void bios_lz77_unpack_vram(const void* stream, void* destination);
void bios_huffman_unpack(const void* stream, void* destination);
void bios_rle_unpack_wram(const void* stream, void* destination);
void bios_rle_unpack_vram(const void* stream, void* destination);
void bios_bit_unpack(const void* source, void* destination, const void* info);

/* What SWI 0x10 reads from the address in r2. */
struct BitUnpackInfo {
    uint16_t source_length;
    uint8_t source_width;
    uint8_t destination_width;
    uint32_t data_offset;
};

/* Supplied by a test that links data into the ROM; absent (address 0) otherwise. */
extern const struct LinkedBlob linked_blobs[] __attribute__((weak));
extern const uint32_t linked_blob_count __attribute__((weak));

/* Stores one byte through a 16-bit access: video and palette memory ignore or duplicate
 * 8-bit stores. */
static void store_byte(uintptr_t address, uint8_t value) {
    volatile uint16_t* half = (volatile uint16_t*)(address & ~(uintptr_t)1);
    uint16_t old = *half;
    *half = (address & 1) ? (uint16_t)((old & 0x00FFu) | (value << 8))
                          : (uint16_t)((old & 0xFF00u) | value);
}

static void copy_bytes(const uint8_t* source, uintptr_t destination, uint32_t count) {
    if (count && (destination & 1)) {
        store_byte(destination++, *source++);
        count--;
    }
    volatile uint16_t* half = (volatile uint16_t*)destination;
    for (; count >= 2; count -= 2, source += 2, destination += 2)
        *half++ = (uint16_t)(source[0] | (source[1] << 8));
    if (count) store_byte(destination, *source);
}

/* The BIOS takes the stream from a 32-bit aligned address. */
static uint32_t bios_unpack(void (*call)(const void*, void*), uint32_t stream, uint32_t destination) {
    if (stream & 3) return CONSOLE_FAILED;
    call((const void*)stream, (void*)destination);
    return *(const uint32_t*)stream >> 8;
}

static uint32_t run_command(const volatile struct ConsoleCommand* command) {
    uint32_t a = command->a, b = command->b, c = command->c, d = command->d, e = command->e;
    switch (command->op) {
    case CONSOLE_OP_COPY:
        copy_bytes((const uint8_t*)a, b, c);
        return c;
    case CONSOLE_OP_COPY_RECT:
        for (uint32_t row = 0; row < d; row++)
            copy_bytes((const uint8_t*)(a + row * (e & 0xFFFFu)), b + row * (e >> 16), c);
        return c * d;
    case CONSOLE_OP_LZ77_WRAM:
        return bios_unpack(bios_lz77_unpack_wram, a, b);
    case CONSOLE_OP_LZ77_VRAM:
        return bios_unpack(bios_lz77_unpack_vram, a, b);
    case CONSOLE_OP_HUFFMAN:
        return bios_unpack(bios_huffman_unpack, a, b);
    case CONSOLE_OP_RLE_WRAM:
        return bios_unpack(bios_rle_unpack_wram, a, b);
    case CONSOLE_OP_RLE_VRAM:
        return bios_unpack(bios_rle_unpack_vram, a, b);
    case CONSOLE_OP_BIT_UNPACK: {
        struct BitUnpackInfo info = {(uint16_t)c, (uint8_t)d, (uint8_t)(d >> 8), e};
        if ((b & 3) || c > 0xFFFFu) return CONSOLE_FAILED;
        bios_bit_unpack((const void*)a, (void*)b, &info);
        return c;
    }
    case CONSOLE_OP_APLIB:
        return aplib_depack((const uint8_t*)a, d, (uint8_t*)b, c);
    case CONSOLE_OP_WRITE16:
        *(volatile uint16_t*)a = (uint16_t)b;
        return 0;
    case CONSOLE_OP_FILL16:
        for (uint32_t i = 0; i < c; i++) ((volatile uint16_t*)a)[i] = (uint16_t)b;
        return c;
    default:
        return CONSOLE_FAILED;
    }
}

int main(void) {
    volatile struct ConsoleBlock* block = (volatile struct ConsoleBlock*)CONSOLE_BLOCK_ADDRESS;
    REG_WAITCNT = 0x4317; /* cartridge wait states 3/1 with prefetch */

    block->request = 0;
    block->done = 0;
    block->command_count = 0;
    block->linked_table = (uint32_t)(uintptr_t)linked_blobs;
    block->linked_count = linked_blobs ? linked_blob_count : 0;
    block->magic = CONSOLE_MAGIC;

    uint32_t finished = 0;
    for (;;) {
        uint32_t request = block->request;
        if (request == finished) continue;
        uint32_t count = block->command_count;
        if (count > CONSOLE_MAX_COMMANDS) count = CONSOLE_MAX_COMMANDS;
        for (uint32_t i = 0; i < count; i++) block->results[i] = run_command(&block->commands[i]);
        finished = request;
        block->done = request;
    }
}

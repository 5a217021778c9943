/* The mailbox between the test ROM and the host harness. Shared by the ROM (C, built with
 * arm-none-eabi-gcc) and the host (C++), so it is plain C with fixed-size fields. */
#ifndef TESSOIR_CONSOLE_PROTOCOL_H
#define TESSOIR_CONSOLE_PROTOCOL_H

#include <stdint.h>

/* The mailbox sits at the start of external work RAM; the rest of it holds the data blocks. */
#define CONSOLE_BLOCK_ADDRESS 0x02000000u
#define CONSOLE_DATA_ADDRESS 0x02001000u
#define CONSOLE_DATA_END 0x02040000u

#define CONSOLE_MAGIC 0x4D525354u /* set by the ROM once it polls the mailbox */
#define CONSOLE_MAX_COMMANDS 64u
#define CONSOLE_FAILED 0xFFFFFFFFu /* result of a command that could not be carried out */

enum ConsoleOp {
    /* a = source, b = destination, c = byte count. Works on every memory, video memory and
     * palette memory included: bytes are written through 16-bit stores, partial halfwords by
     * read-modify-write. Result: c. */
    CONSOLE_OP_COPY = 1,
    /* A rectangle: a = source, b = destination, c = bytes per row, d = rows,
     * e = source stride (low 16 bits) | destination stride (high 16 bits). Result: c * d. */
    CONSOLE_OP_COPY_RECT = 2,
    /* The BIOS call that unpacks an LZ77 stream into work RAM (SWI 0x11): a = stream (4-byte
     * aligned), b = destination. Result: the length field of the stream header. */
    CONSOLE_OP_LZ77_WRAM = 3,
    /* The ROM's own aPLib depacker: a = stream, b = destination, c = destination capacity,
     * d = stream length. Result: bytes produced, or CONSOLE_FAILED for a stream that reads
     * past its end, refers before the start of the output or overflows the capacity. */
    CONSOLE_OP_APLIB = 4,
    /* a = address, b = 16-bit value. */
    CONSOLE_OP_WRITE16 = 5,
    /* a = destination, b = 16-bit value, c = halfword count. */
    CONSOLE_OP_FILL16 = 6,
    /* The other BIOS unpacking calls, with the same arguments and result as
     * CONSOLE_OP_LZ77_WRAM: LZ77 into video memory (SWI 0x12, 16-bit writes), Huffman
     * (SWI 0x13, 32-bit writes), run-length into work RAM (SWI 0x14, 8-bit writes) and into
     * video memory (SWI 0x15, 16-bit writes). */
    CONSOLE_OP_LZ77_VRAM = 7,
    CONSOLE_OP_HUFFMAN = 8,
    CONSOLE_OP_RLE_WRAM = 9,
    CONSOLE_OP_RLE_VRAM = 10,
    /* The BIOS call that unpacks bits (SWI 0x10): a = source, b = destination (4-byte aligned,
     * written 32 bits at a time), c = source length in bytes, d = source width in bits (1, 2,
     * 4 or 8) | destination width in bits (1, 2, 4, 8, 16 or 32) << 8, e = the number added to
     * every value, bit 31 set to add it to zeros too. Result: c. */
    CONSOLE_OP_BIT_UNPACK = 11
};

struct ConsoleCommand {
    uint32_t op;
    uint32_t a, b, c, d, e;
};

/* A data block linked into the ROM, published by the ROM for the host to read back. A test
 * links its own table of these (symbols linked_blobs and linked_blob_count) with the ROM. */
struct LinkedBlob {
    uint32_t address;
    uint32_t size;
};

struct ConsoleBlock {
    uint32_t magic;          /* ROM: CONSOLE_MAGIC once it is ready */
    uint32_t request;        /* host: a new number asks the ROM to run the commands */
    uint32_t done;           /* ROM: the number of the last request it finished */
    uint32_t command_count;  /* host */
    uint32_t linked_table;   /* ROM: address of its LinkedBlob table, 0 when none is linked */
    uint32_t linked_count;   /* ROM: entries in that table */
    uint32_t reserved[2];
    uint32_t results[CONSOLE_MAX_COMMANDS];                /* ROM: one per command */
    struct ConsoleCommand commands[CONSOLE_MAX_COMMANDS];  /* host */
};

#endif

/* aPLib depacker for the test ROM, written from the description of the format: tag bits
 * come from tag bytes interleaved with the data bytes, most significant bit first. */
#include "depack.h"

#include "protocol.h"

/* Decodes an aPLib stream in one pass, with the output written so far serving as the window that
   matches copy from. Tag bits choose between a literal, a match, a short match and a nibble, while
   data bytes come from the same advancing pointer, so the order of reads is part of the format. A
   read past the end returns 0 and sets a flag that stays set, which lets the decoder test it after
   a group of reads. On failure, bytes already written stay in the destination. */
struct Reader {
    const uint8_t* next;
    const uint8_t* end;
    uint32_t tag;
    uint32_t bits_left;
    int broken;
};

static uint32_t read_byte(struct Reader* in) {
    if (in->next >= in->end) {
        in->broken = 1;
        return 0;
    }
    return *in->next++;
}

static uint32_t read_bit(struct Reader* in) {
    /* The tag byte is fetched only when a bit is needed; fetching it earlier would take a data
       byte instead. */
    if (in->bits_left == 0) {
        in->tag = read_byte(in);
        in->bits_left = 8;
    }
    in->bits_left--;
    return (in->tag >> in->bits_left) & 1u;
}

/* A gamma code: v = 1, then v = 2v + bit while the continuation bit is 1. */
static uint32_t read_gamma(struct Reader* in) {
    uint32_t value = 1;
    do {
        value = (value << 1) | read_bit(in);
        /* Stops a long run of continuation bits before the shift can overflow. The smallest result
           is 2; bits 1, 1, 0, 0 give 3, then 6. */
        if (value >= 0x01000000u) {
            in->broken = 1;
            return 0;
        }
    } while (read_bit(in) && !in->broken);
    return value;
}

uint32_t aplib_depack(const uint8_t* stream, uint32_t stream_length, uint8_t* destination,
                      uint32_t capacity) {
    struct Reader in = {stream, stream + stream_length, 0, 0, 0};
    uint32_t produced = 0;
    uint32_t last_offset = 0; /* 0: no match has set it yet */
    int last_was_match = 0;

    if (stream_length == 0 || capacity == 0) return CONSOLE_FAILED;
    destination[produced++] = (uint8_t)read_byte(&in);

    for (;;) {
        uint32_t offset;
        uint32_t length;
        if (read_bit(&in) == 0) { /* literal */
            if (produced >= capacity) return CONSOLE_FAILED;
            destination[produced++] = (uint8_t)read_byte(&in);
            last_was_match = 0;
        } else if (read_bit(&in) == 0) { /* match */
            uint32_t high = read_gamma(&in);
            if (in.broken) return CONSOLE_FAILED;
            if (!last_was_match && high == 2) {
                if (last_offset == 0) return CONSOLE_FAILED;
                offset = last_offset;
                length = read_gamma(&in);
            } else {
                /* After a literal or nibble, 2 means reuse, so new offsets count from 3. Then
                   gamma 4 and byte 0x10 give offset 0x110. */
                high -= last_was_match ? 2u : 3u;
                if (high >= 0x10000u) return CONSOLE_FAILED;
                offset = (high << 8) | read_byte(&in);
                length = read_gamma(&in);
                /* The adjustments add up: offsets from 32000 gain 2, from 1280 gain 1, below 128
                   gain 2. */
                if (offset >= 32000u) length++;
                if (offset >= 1280u) length++;
                if (offset < 128u) length += 2;
            }
            /* As produced never exceeds capacity, the subtraction cannot wrap. */
            if (in.broken || offset == 0 || offset > produced || length > capacity - produced)
                return CONSOLE_FAILED;
            /* Must run forward bytewise: with offset 1 and length 5, each copy reads the byte just
               written. */
            for (uint32_t i = 0; i < length; i++, produced++)
                destination[produced] = destination[produced - offset];
            last_offset = offset;
            last_was_match = 1;
        } else if (read_bit(&in) == 0) { /* short match */
            uint32_t b = read_byte(&in);
            if (in.broken) return CONSOLE_FAILED;
            offset = b >> 1;
            if (offset == 0) break; /* end of stream */
            length = 2 + (b & 1u);
            if (offset > produced || length > capacity - produced) return CONSOLE_FAILED;
            for (uint32_t i = 0; i < length; i++, produced++)
                destination[produced] = destination[produced - offset];
            last_offset = offset;
            last_was_match = 1;
        } else { /* nibble: a zero byte or a byte 1 to 15 back */
            uint32_t n = 0;
            for (int i = 0; i < 4; i++) n = (n << 1) | read_bit(&in);
            /* A nibble leaves last_offset alone, so a later match can still reuse it. */
            if (in.broken || produced >= capacity || n > produced) return CONSOLE_FAILED;
            destination[produced] = n == 0 ? 0 : destination[produced - n];
            produced++;
            last_was_match = 0;
        }
        if (in.broken) return CONSOLE_FAILED;
    }
    return in.broken ? CONSOLE_FAILED : produced;
}

/* The ROM's aPLib depacker. */
#ifndef TESSOIR_CONSOLE_DEPACK_H
#define TESSOIR_CONSOLE_DEPACK_H

#include <stdint.h>

/* Unpacks the stream of stream_length bytes into destination, which holds capacity bytes.
 * Returns the number of bytes produced, or CONSOLE_FAILED when the stream reads past its
 * end, refers to a byte before the start of the output, uses the last offset before any
 * match set it, or would overflow the destination. */
uint32_t aplib_depack(const uint8_t* stream, uint32_t stream_length, uint8_t* destination,
                      uint32_t capacity);

#endif

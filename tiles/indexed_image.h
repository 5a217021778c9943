// A picture in the console's colours, upright: palette indices with the palette they index,
// or, for a true-colour picture written in true colour, one 15-bit colour word per pixel. The
// read pass makes one from each image as read and brings its indices into their final form.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "palette/palette.h"

namespace tessoir {

struct ImageRecord;

struct IndexedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t color_count = 0;  // palette entries of the picture as read, or its different words
    // The picture is its 15-bit words (true-colour output of a true-colour picture), else its indices.
    bool color_words = false;
    std::vector<uint8_t> pixels;  // rows top first: indices into `palette`, or after merging the master palette's
    std::vector<uint16_t> words;  // rows top first
    PaletteRecord palette;        // the picture's own palette; all slots empty for words
    uint16_t blank_color = 0;     // words: the colour of a blank pixel, the one index 0 would have
};

// A paletted record (kind INDEXED): its pixels upright and its palette in 15-bit colour, every
// entry of its colour count in use. Takes the record's pixels.
IndexedImage index_image(ImageRecord image);

// A true-colour record (kind TRUE_COLOR) for true-colour output: its 15-bit words, no palette;
// the blank colour is the one index 0 would have (backdrop_color).
IndexedImage color_word_image(const ImageRecord& image, std::optional<uint32_t> transparent_rgb);

// The read pass's steps on the indices, in the order it takes them.

// Exchanges indices a and b: the pixels of each and their palette colours.
void swap_colors(IndexedImage& image, uint8_t a, uint8_t b);
// Sets the palette's `used` flag of every index below its count to whether a pixel has it;
// returns the number of indices set. Pixel values of the count or more are not looked at.
int mark_used_colors(IndexedImage& image);
// Rewrites every pixel through the palette's remap table (its low 8 bits).
void remap_pixels(IndexedImage& image);
// Adds offset to every pixel, wrapping at 256; index 0 stays unless forced.
void add_color_offset(IndexedImage& image, uint8_t offset, bool force);

// Makes the picture width x height pixels (no smaller than it is) by adding blank pixels on its
// right and at its bottom: index 0, or the blank colour of a picture of words.
void pad_image(IndexedImage& image, uint32_t width, uint32_t height);

}  // namespace tessoir

/*
 * Picks the shortest way to store a block by packing it with run-length and Huffman and comparing
 * these streams with the caller's LZ77 one. A candidate must be strictly shorter than the best so
 * far, starting from the plain length, so the order of the calls settles ties.
 */
#include "output/codec_choice.h"

#include "output/huffman.h"
#include "output/rle.h"

namespace tessoir {

ChosenBlock smallest_block(std::span<const uint8_t> src, std::span<const uint8_t> lz77_vram) {
    ChosenBlock best;
    size_t best_size = src.size();
    auto consider = [&](BlockCodec codec, std::vector<uint8_t> stream) {
        if (stream.empty() || stream.size() >= best_size) return;
        best_size = stream.size();
        best = {codec, std::move(stream)};
    };
    if (src.size() % 4 == 0) consider(BlockCodec::RLE, rle_compress(src));
    consider(BlockCodec::LZ77_VRAM, std::vector<uint8_t>(lz77_vram.begin(), lz77_vram.end()));
    consider(BlockCodec::HUFFMAN, huffman_compress(src));
    return best;
}

}  // namespace tessoir

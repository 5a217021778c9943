/*
 * Writes arrays through the C writer and checks that the generated header agrees with their
 * definitions. Each write leaves a record of the stored and unpacked sizes in the writer, and
 * header_file turns such records into macros and extern declarations, so the arrays are written
 * first. Other tests cover the guard name and C output without a header.
 */
#include "output/header_file.h"

#include <gtest/gtest.h>

#include "common/message_log.h"
#include "output/array_writer.h"

using namespace tessoir;

namespace {

// A packed word array: the header gives the size as written, the room it unpacks into, and its
// declaration matching the definition the C writer makes in header mode.
TEST(HeaderFile, DeclarationsAndMacrosFollowTheArraysAsWritten) {
    MessageLog log;
    WriterOptions options;
    options.syntax = Syntax::C;
    options.declared_in_header = true;
    ArrayWriter writer{options, {}, log.sink()};
    std::string source;
    const std::vector<uint16_t> map(512, 0x0401);
    write_u16_array(writer, source, "ship_Map", "ship_Map", map, true);
    const std::vector<uint8_t> tiles{1, 2, 3};
    write_u8_array(writer, source, "ship_Tiles", "ship_Tiles", tiles, false);
    ASSERT_EQ(writer.written.size(), 2u);
    // Taken after both writes, because adding another record could move the list and leave this
    // reference dangling.
    const WrittenArray& packed = writer.written[0];
    EXPECT_TRUE(packed.compressed);
    // The packed stream is stored in 16-bit elements, so an odd byte count would leave half an
    // element.
    EXPECT_EQ(packed.bytes % 2, 0u);
    EXPECT_EQ(packed.elements * 2, packed.bytes);
    EXPECT_EQ(packed.unpacked_bytes, 1024u);
    // Defined without extern, sized by what it holds, aligned for 32-bit copies.
    EXPECT_EQ(source.find("extern"), std::string::npos);
    EXPECT_NE(source.find("const unsigned short ship_Map[" + std::to_string(packed.elements) +
                          "] __attribute__ ((aligned (4))) = {"),
              std::string::npos);
    EXPECT_NE(source.find("const unsigned char ship_Tiles[3] __attribute__ ((aligned (4))) = {"), std::string::npos);

    // Each extra pair becomes a macro prefixed with the array's name, so Width gives
    // ship_MapWidth; the tiles entry adds none.
    const std::vector<HeaderEntry> entries{{packed, {{"Width", 32}, {"Height", 16}}}, {writer.written[1], {}}};
    const std::string n = std::to_string(packed.elements);
    EXPECT_EQ(header_file("my.ship", entries, true),
              "// my.ship: the arrays written by Tessoir and their sizes in bytes\n"
              "#ifndef TESSOIR_MY_SHIP_H\n#define TESSOIR_MY_SHIP_H\n\n"
              "#define ship_MapLen " +
                  std::to_string(packed.bytes) +
                  "\n"
                  "#define ship_MapUnpackedLen 1024\n#define ship_MapWidth 32\n#define ship_MapHeight 16\n"
                  "#define ship_TilesLen 3\n#define ship_TilesUnpackedLen 3\n\n"
                  "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
                  "extern const unsigned short ship_Map[" +
                  n +
                  "];\nextern const unsigned char ship_Tiles[3];\n\n"
                  "#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
    // Raw data: the macros alone.
    EXPECT_EQ(header_file("ship", {entries.data() + 1, 1}, false),
              "// ship: the arrays written by Tessoir and their sizes in bytes\n"
              "#ifndef TESSOIR_SHIP_H\n#define TESSOIR_SHIP_H\n\n"
              "#define ship_TilesLen 3\n#define ship_TilesUnpackedLen 3\n\n#endif\n");
}

TEST(HeaderFile, GuardsAreIdentifiers) {
    EXPECT_EQ(header_guard("ship"), "TESSOIR_SHIP_H");
    EXPECT_EQ(header_guard("master.pal"), "TESSOIR_MASTER_PAL_H");
    // A macro name part starting with a digit gets an underscore in front, hence the double one
    // here.
    EXPECT_EQ(header_guard("1up-sprite"), "TESSOIR__1UP_SPRITE_H");
    // The directory is dropped, and the trailing underscore is not doubled by the one before H.
    EXPECT_EQ(header_guard("gfx/bg_"), "TESSOIR_BG_H");
}

// Without a header the C writer is as it always was: extern, the caller's count.
TEST(HeaderFile, WithoutAHeaderTheCDefinitionIsUnchanged) {
    MessageLog log;
    WriterOptions options;
    options.syntax = Syntax::C;
    ArrayWriter writer{options, {}, log.sink()};
    std::string source;
    write_u16_array(writer, source, "ship_Map", "ship_Map", std::vector<uint16_t>(512, 0x0401), true);
    // Searching backwards from position 0 matches only at the very start of the text. The 512
    // counts the source words, although the array is packed.
    EXPECT_EQ(source.rfind("extern const unsigned short ship_Map[512] = {", 0), 0u);
}

}  // namespace

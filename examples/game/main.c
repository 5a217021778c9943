/* A meadow background (a tile map, its tiles packed with LZ77 and unpacked at start) with one
 * 64 x 64 sprite from a 16-colour sprite sheet standing on it. The sizes come from the headers
 * Tessoir writes beside the data. */
#include "meadow.h"
#include "sprites.h"

#define REG16(address) (*(volatile unsigned short*)(address))
#define REG_DISPCNT REG16(0x04000000)
#define REG_BG0CNT REG16(0x04000008)

#define BG_PALETTE ((volatile unsigned short*)0x05000000)
#define OBJ_PALETTE ((volatile unsigned short*)0x05000200)
#define BG_TILES ((volatile unsigned short*)0x06000000)
#define BG_MAP ((volatile unsigned short*)0x0600F800) /* screen block 31 */
#define OBJ_TILES ((volatile unsigned short*)0x06010000)
#define OAM ((volatile unsigned short*)0x07000000)
#define WORK_RAM ((unsigned short*)0x02000000)

#define SPRITE_X 88
#define SPRITE_Y 48

/* In crt0.s: the BIOS LZ77 unpacker, into work RAM (it writes bytes, which video memory
 * does not take). */
void lz77_unpack_wram(const void* stream, void* destination);
int main(void);

/* Video memory takes 16-bit writes only. */
static void copy16(volatile unsigned short* destination, const void* source, unsigned int bytes) {
    const unsigned short* from = (const unsigned short*)source;
    unsigned int i;
    for (i = 0; i < bytes / 2; ++i) destination[i] = from[i];
}

int main(void) {
    unsigned int i;
    REG_DISPCNT = 0x0080; /* forced blank while loading */

    /* The meadow's tiles are packed: unpack them into work RAM, then copy them over. */
    lz77_unpack_wram(meadow_Tiles, WORK_RAM);
    copy16(BG_TILES, WORK_RAM, meadow_TilesUnpackedLen);
    copy16(BG_MAP, meadow_Map, meadow_MapLen);
    copy16(BG_PALETTE, meadow_Palette, meadow_PaletteLen);

    /* The sprite sheet is written tile by tile (-t8), the order the console reads a sprite's
     * tiles in one-dimensional mapping. */
    copy16(OBJ_TILES, sprites_Bitmap, sprites_BitmapLen);
    copy16(OBJ_PALETTE, sprites_Palette, sprites_PaletteLen);

    for (i = 0; i < 128; ++i) OAM[4 * i] = 0x0200; /* every sprite hidden */
    OAM[0] = SPRITE_Y;                               /* 16 colours, square */
    OAM[1] = SPRITE_X | 0xC000;                      /* 64 x 64 */
    OAM[2] = 0;                                      /* tile 0, palette bank 0 */

    REG_BG0CNT = 0x0080 | (31 << 8);      /* 256 colours, map in screen block 31 */
    REG_DISPCNT = 0x0000 | 0x0100 | 0x1000 | 0x0040; /* mode 0, BG0, sprites, 1D tiles */
    for (;;) {
    }
}

@ Start-up code of the test ROM: cartridge header, stacks, .data copy, .bss clear, main.
    .section .text.start, "ax", %progbits
    .arm
    .global _start
_start:
    b       rom_start
    .fill   156, 1, 0           @ logo area: the emulator's built-in BIOS does not check it
    .ascii  "TESSOIR TEST"      @ title, 12 bytes
    .ascii  "TSRT"              @ game code
    .ascii  "00"                @ maker code
    .byte   0x96                @ fixed value
    .byte   0, 0                @ unit code, device type
    .fill   7, 1, 0             @ reserved
    .byte   0                   @ version
    .byte   0                   @ header checksum (not checked without a real BIOS)
    .fill   2, 1, 0             @ reserved

rom_start:
    mov     r0, #0x12           @ IRQ mode
    msr     cpsr_c, r0
    ldr     sp, =__sp_irq
    mov     r0, #0x1F           @ system mode
    msr     cpsr_c, r0
    ldr     sp, =__sp_usr

    ldr     r0, =__data_lma
    ldr     r1, =__data_start
    ldr     r2, =__data_end
1:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     1b

    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
2:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     2b

    ldr     r0, =main
    mov     lr, pc
    bx      r0
3:  b       3b

@ The BIOS unpacking calls, each void f(const void* stream, void* destination), and bit unpacking.
    .text
    .arm
    .global bios_lz77_unpack_wram
bios_lz77_unpack_wram:
    swi     0x110000
    bx      lr

    .global bios_lz77_unpack_vram
bios_lz77_unpack_vram:
    swi     0x120000
    bx      lr

    .global bios_huffman_unpack
bios_huffman_unpack:
    swi     0x130000
    bx      lr

    .global bios_rle_unpack_wram
bios_rle_unpack_wram:
    swi     0x140000
    bx      lr

    .global bios_rle_unpack_vram
bios_rle_unpack_vram:
    swi     0x150000
    bx      lr

@ void bios_bit_unpack(const void* source, void* destination, const void* info)
    .global bios_bit_unpack
bios_bit_unpack:
    swi     0x100000
    bx      lr

    .pool

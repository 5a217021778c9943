@ Start-up code: cartridge header, stacks, .data copy, .bss clear, then main.
    .section .text.start, "ax", %progbits
    .arm
    .global _start
_start:
    b       rom_start
    .fill   156, 1, 0           @ logo area (left empty: emulators do not check it)
    .ascii  "TESSOIR GAME"      @ title, 12 bytes
    .ascii  "TSRG"              @ game code
    .ascii  "00"                @ maker code
    .byte   0x96                @ fixed value
    .byte   0, 0                @ unit code, device type
    .fill   7, 1, 0             @ reserved
    .byte   0                   @ version
    .byte   0                   @ header checksum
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

@ void lz77_unpack_wram(const void* stream, void* destination): the BIOS unpacker.
    .text
    .arm
    .global lz77_unpack_wram
lz77_unpack_wram:
    swi     0x110000
    bx      lr

    .pool

; A tiny NROM program for the emulator round trips: it clears the CPU RAM, writes the values that
; Quindrel's tests expect (markers at both ends, Experience 03 E8, then 05 and 0x83 + k from $0778
; to $0796) and then loops without touching RAM again, so that a state saved at any later frame
; holds exactly what was loaded into it. NMI and IRQ stay off.

.segment "HEADER"
    .byte "NES", $1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0   ; 16 KB PRG, 8 KB CHR, mapper 0

.segment "CODE"
reset:
    sei
    cld
    ldx #$FF
    txs
    lda #0
    sta $2000               ; no NMI
    sta $2001               ; rendering off
    tax
clear:
    sta $0000, x
    sta $0100, x
    sta $0200, x
    sta $0300, x
    sta $0400, x
    sta $0500, x
    sta $0600, x
    sta $0700, x
    inx
    bne clear

    ldx #7
start_marker:
    lda start_bytes, x
    sta $0000, x
    lda end_bytes, x
    sta $07F8, x
    dex
    bpl start_marker

    lda #$03
    sta $0775
    lda #$E8
    sta $0776
    lda #$05
    sta $0777
    ldx #0
    lda #$83
fields:
    sta $0778, x
    clc
    adc #1
    inx
    cpx #31
    bne fields

forever:
    jmp forever

ignore:
    rti

start_bytes: .byte $DE, $AD, $BE, $EF, $01, $23, $45, $67
end_bytes:   .byte $89, $AB, $CD, $EF, $FE, $ED, $FA, $CE

.segment "VECTORS"
    .word ignore, reset, ignore

.segment "CHARS"
    .res 8192, 0

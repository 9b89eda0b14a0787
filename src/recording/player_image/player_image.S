/* The bytes of the built pixvane-player; PIXVANE_PLAYER_FILE names it. */
    .section .rodata.pixvane_player_image, "a"
    .global pixvane_player_image_begin
    .global pixvane_player_image_end
    .balign 16
pixvane_player_image_begin:
    .incbin PIXVANE_PLAYER_FILE
pixvane_player_image_end:

    .section .note.GNU-stack, "", @progbits

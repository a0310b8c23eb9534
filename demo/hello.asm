; hello.asm - the small bundled program: a greeting and a square that glides
; across a dark blue screen for 150 frames (about six seconds at the default
; 24 frames per second), then the end.
;
;     ryxasm demo/hello.asm -o hello.img && ryx --no-splash hello.img

.const FRAMES = 150

.global frames              ; frames shown so far

program hello
    PUSH4 0, 0, 0, 20       ; set_color(colour, red, green, blue), 0..63 each
    CALLB set_color
    POP
    PUSH4 1, 63, 50, 0      ; colour 1: amber
    CALLB set_color
    POP
    PUSH 0                  ; write(font 0, x, y, centred, text)
    PUSH 160
    PUSH 80
    PUSH 4
    PUSH "Hello from RYX!"
    CALLB write
    POP
    PUSH3 20, 130, 0        ; square(x, y, z, graph, size, angle)
    PUSH4 16, 16, 8, 8      ; new_map(width, height, centre x, centre y, colour)
    PUSH 1
    CALLB new_map
    PUSH2 100, 0
    CALLP square
    POP
loop:
    FRAME                   ; let the frame be drawn
    PUSH frames
    INC                     ; frames += 1, leaves the new count
    PUSH FRAMES
    LT
    JPF done                ; stop once FRAMES frames are shown
    JMP loop
done:
    CALLB let_me_alone      ; end the square too
    POP
    RET
end

; Moves two pixels right every frame.
process square(x, y, z, graph, size, angle)
move:
    PUSHLA x
    PUSHL x
    ADDK 2
    STORE
    POP
    FRAME
    JMP move
end

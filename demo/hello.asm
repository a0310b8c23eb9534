; hello.asm - the small bundled program: it runs 150 frames (about six
; seconds at the default 24 frames per second) and ends.
;
;     ryxasm demo/hello.asm -o hello.img && ryx hello.img

.const FRAMES = 150

.global frames              ; frames shown so far

program hello
loop:
    FRAME                   ; let the frame be drawn
    PUSH frames
    INC                     ; frames += 1, leaves the new count
    PUSH FRAMES
    LT
    JPF done                ; stop once FRAMES frames are shown
    JMP loop
done:
    RET
end

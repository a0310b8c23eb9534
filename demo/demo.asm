; demo.asm - the RYX demo game: a small space shooter.
;
; A ship at the bottom of the screen shoots at waves of enemies: saucers,
; spinning stars, walking crabs, translucent ghosts and squadrons of a
; mothership with its escorts.  Until a key is pressed an autopilot flies.
;
;     arrows  move            space  fire
;     F       freeze / wake the squadrons
;     Esc     fade out and end (Ctrl+Esc and Alt+X, the run-time's own quit
;             keys, end at once)
;
; A number among the arguments is a frame limit: "ryx-demo 300" runs 300
; frames, fades out and ends with a line telling the frames and the score.
;
; The program is a handful of processes and functions:
;
;     demo         the main program: resources, texts, waves, the end
;     player       the ship; flame follows it, shot flies up from it
;     saucer, spinner, crab, ghost, mothership + escort   the enemies
;     explosion, star, banner                             effects
;     new_wave, hit, blow_up, rnd, min, max,              helper functions
;     number_arg, append_number
;
; The graphics (demo.fpg), the font (demo.fnt) and the palette (demo.pal)
; are drawn by tools/demogen at build time; the build binds them in a data
; archive to the executable build/ryx-demo.

; ------------------------------------------------------------ graphics codes
.const G_SHIP = 1           ; level flight
.const G_SHIP_LEFT = 2      ; banking left
.const G_SHIP_RIGHT = 3     ; banking right
.const G_FLAME = 4          ; 4 and 5: the engine flame
.const G_SHOT = 6
.const G_SAUCER = 10        ; 10 .. 13: its lights running round
.const G_SPINNER = 20
.const G_CRAB = 30          ; 30 .. 33: walking, facing right
.const G_GHOST = 40         ; 40 and 41: its hem waving
.const G_MOTHERSHIP = 50
.const G_ESCORT = 51
.const G_EXPLOSION = 60     ; 60 .. 67: a fireball growing and cooling
.const G_STAR = 70          ; 70 .. 72: faint, blue, bright
.const G_POINTER = 80
.const G_BACKGROUND = 100

; ------------------------------------------------------------ key codes
.const K_ESC = 1
.const K_F = 33
.const K_SPACE = 57
.const K_UP = 72
.const K_LEFT = 75
.const K_RIGHT = 77
.const K_DOWN = 80

; ------------------------------------------------------------ drawing flags
.const MIRROR_X = 1         ; mirrored left to right
.const MIRROR_Y = 2         ; upside down
.const TRANSLUCENT = 4      ; mixed with what lies below

; ------------------------------------------------------------ signals
.const S_KILL = 0
.const S_WAKE = 1
.const S_FREEZE = 3
.const S_TREE = 100         ; added to a signal: the process and all its descendants

; Depth (z: greater is farther, drawn first) and priority (higher runs
; first in a frame) of each kind of process:
;
;     process      z    priority        process      z    priority
;     star         50   -20             shot         -2    5
;     enemies       0     0             flame        -4    9
;     escort        0    -1             player       -5   10
;     explosion    -8    -5             banner      -30  -10
;     main program      -10
;
; Texts are drawn at z -20 (text_depth), the mouse pointer at -512.

; ------------------------------------------------------------ globals
.global gfx                 ; file slot of demo.fpg
.global font                ; font number of demo.fnt
.global score
.global wave                ; number of the current wave
.global enemies             ; enemies alive
.global frames              ; frames run so far
.global frame_limit         ; 0: run until the user ends it
.global autopilot = 1       ; 1 until the player presses a key
.global frozen              ; 1 while the squadrons are frozen
.global seed = 1993         ; state of the random generator
.global player_id           ; the ship, which ghosts drift towards
.global digits[12]          ; scratch for append_number
.string message[120]        ; the closing line
.string wave_text[20]       ; "WAVE n"

; Locals of every process, after the predefined ones (x, y, graph, ...).
.local vx                   ; speed in pixels per frame
.local vy
.local anim                 ; frames lived, for animations
.local spin                 ; turn per frame (thousandths of a degree)

; ============================================================ main program
program demo
    private k = 0
    private n

    ; A numeric argument is the frame limit.
args:
    PUSHL k
    PUSHG arg_count
    LT
    JPF args_done
    PUSHLA n                ; n = number_arg(arg_values[k])
    PUSH arg_values
    PUSHL k
    INDEX
    CALLP number_arg
    STOREP
    PUSHL n
    PUSH 0
    GT
    JPF next_arg
    PUSH frame_limit
    PUSHL n
    STOREP
next_arg:
    PUSHLA k
    INC
    POP
    JMP args
args_done:

    PUSHLA priority         ; the main program runs last in every frame
    STOREK -10
    PUSH2 30, 2             ; 30 frames per second, at most 2 skipped when late
    CALLBD set_fps

    ; Resources: the palette first, so that the graphics and the font, drawn
    ; in the same palette, are used as they are.
    PUSH "demo.pal"
    CALLBD load_pal
    PUSH gfx
    PUSH "demo.fpg"
    CALLB load_fpg
    STOREP
    PUSH font
    PUSH "demo.fnt"
    CALLB load_fnt
    STOREP

    ; The background is painted once; every frame is erased from it whole.
    PUSHG gfx
    PUSH G_BACKGROUND
    CALLBD put_screen
    PUSH restore_kind
    STOREK 1

    ; The mouse pointer is a sprite like any other.
    PUSH mouse + 3          ; mouse.file
    PUSHG gfx
    STOREP
    PUSH mouse + 4          ; mouse.graph
    STOREK G_POINTER

    ; Texts are live: write_int shows the variable's value in every frame.
    PUSH text_depth         ; texts over the sprites, under the pointer
    STOREK -20
    PUSHG font
    PUSH4 160, 2, 1, "R Y X   D E M O"     ; top centre
    CALLBD write
    PUSHG font
    PUSH4 4, 2, 0, "SCORE"                 ; top left
    CALLBD write
    PUSHG font
    PUSH4 46, 2, 0, score
    CALLBD write_int
    PUSHG font
    PUSH4 296, 2, 2, "FPS"                 ; top right
    CALLBD write
    PUSHG font
    PUSH4 316, 2, 2, frames_per_second
    CALLBD write_int
    PUSHG font
    PUSH4 160, 199, 7, "ARROWS MOVE  SPACE FIRE  F FREEZE  ESC END"
    CALLBD write

    CALLBD fade_on          ; from black to the palette, a step per frame

    ; The far stars move, the background does not: a little depth.
    PUSHLA k
    STOREK 0
stars:
    PUSH2 0, 319
    CALLP rnd
    PUSH2 0, 199
    CALLP rnd
    CALLP star
    POP
    PUSHLA k
    INC
    PUSH 24
    LT
    JPF stars_done
    JMP stars
stars_done:

    PUSH player_id
    CALLP player
    STOREP

; ------------------------------------------------------------ every frame
main_loop:
    PUSH frames             ; frames += 1
    INC
    POP

    ; The end: the frame limit, or Esc.
    PUSHG frame_limit
    PUSH 0
    GT
    PUSHG frames
    PUSHG frame_limit
    GE
    AND
    JPF no_limit
    JMP finish
no_limit:
    PUSH K_ESC              ; held, or pressed and let go within this frame
    CALLB key
    PUSHG key_code
    PUSH K_ESC
    EQ
    OR
    JPF no_esc
    JMP finish
no_esc:

    ; F freezes every squadron, mothership and escorts together (a signal
    ; to a process type, with S_TREE for their descendants); F again wakes
    ; them.
    PUSHG key_code
    PUSH K_F
    EQ
    JPF no_freeze
    PUSH frozen             ; frozen = 1 - frozen
    PUSH 1
    PUSHG frozen
    SUB
    STOREP
    PUSH type mothership
    PUSHG frozen            ; S_TREE + S_FREEZE or S_TREE + S_WAKE
    MULK S_FREEZE - S_WAKE
    ADDK S_TREE + S_WAKE
    CALLBD signal
no_freeze:

    ; A new wave when the last enemy is gone.
    PUSHG enemies
    PUSH 0
    EQ
    JPF no_wave
    CALLP new_wave
    POP
no_wave:

    ; The pointer turns, and grows while the left button is held.
    PUSH mouse + 5          ; mouse.angle += 4 degrees
    PUSH 4000
    ADDSET
    POP
    PUSH mouse + 6          ; mouse.size = 100 + 50 * mouse.left
    PUSHG mouse + 9
    MULK 50
    ADDK 100
    STOREP

    FRAME
    JMP main_loop

; ------------------------------------------------------------ the end
finish:
    CALLBD fade_off         ; to black, while everything keeps moving
fading_out:
    FRAME
    PUSHG fading            ; 1 while the fade runs
    JPF faded
    JMP fading_out
faded:
    PUSH message            ; "RYX demo: <frames> frames, score <score>, wave <wave>"
    PUSH "RYX demo: "
    SSTORE
    POP
    PUSH message
    PUSHG frames
    CALLP append_number
    POP
    PUSH message
    PUSH " frames, score "
    SADDSET
    POP
    PUSH message
    PUSHG score
    CALLP append_number
    POP
    PUSH message
    PUSH ", wave "
    SADDSET
    POP
    PUSH message
    PUSHG wave
    CALLP append_number
    POP
    PUSH message            ; print the line and end with status 0
    PUSH 0
    CALLB exit
end

; ============================================================ the player
process player
    private cooldown = 0    ; frames until the next shot may leave
    private sweep = 3       ; the autopilot's speed

    PUSHLA priority         ; moves first, so everything sees where it is
    STOREK 10
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA x
    STOREK 160
    PUSHLA y
    STOREK 172
    PUSHLA z
    STOREK -5
    CALLP flame             ; a child that follows its father
    POP

loop:
    PUSHLA anim
    INC
    POP
    PUSHLA graph
    STOREK G_SHIP
    PUSHLA cooldown         ; cooldown -= 1 while above 0
    PUSHL cooldown
    PUSH 0
    GT
    SUBSET
    POP

    ; The first key pressed ends the autopilot.
    PUSH K_LEFT
    CALLB key
    PUSH K_RIGHT
    CALLB key
    OR
    PUSH K_UP
    CALLB key
    OR
    PUSH K_DOWN
    CALLB key
    OR
    PUSH K_SPACE
    CALLB key
    OR
    JPF keys_read
    PUSH autopilot
    STOREK 0
keys_read:
    PUSHG autopilot
    JPF steer

    ; Autopilot: sweep from side to side and fire every sixth frame.
    PUSHLA x
    PUSHL sweep
    ADDSET
    POP
    PUSHL x
    PUSH 30
    LT
    PUSHL x
    PUSH 290
    GT
    OR
    JPF same_way
    PUSHLA sweep
    PUSHL sweep
    NEG
    STOREP
same_way:
    PUSHLA graph            ; bank into the sweep
    PUSHL sweep
    PUSH 0
    LT
    JPF bank_right
    STOREK G_SHIP_LEFT
    JMP banked
bank_right:
    STOREK G_SHIP_RIGHT
banked:
    PUSHL anim
    PUSH 6
    MOD
    PUSH 0
    EQ
    JPF moved
    JMP fire

    ; The arrows move the ship; sideways it banks.
steer:
    PUSH K_LEFT
    CALLB key
    JPF not_left
    PUSHLA x
    PUSH 4
    SUBSET
    POP
    PUSHLA graph
    STOREK G_SHIP_LEFT
not_left:
    PUSH K_RIGHT
    CALLB key
    JPF not_right
    PUSHLA x
    PUSH 4
    ADDSET
    POP
    PUSHLA graph
    STOREK G_SHIP_RIGHT
not_right:
    PUSH K_UP
    CALLB key
    JPF not_up
    PUSHLA y
    PUSH 3
    SUBSET
    POP
not_up:
    PUSH K_DOWN
    CALLB key
    JPF not_down
    PUSHLA y
    PUSH 3
    ADDSET
    POP
not_down:
    PUSHLA x                ; stay on the screen
    PUSHL x
    PUSH 12
    CALLP max
    PUSH 308
    CALLP min
    STOREP
    PUSHLA y
    PUSHL y
    PUSH 110
    CALLP max
    PUSH 180
    CALLP min
    STOREP
    PUSH K_SPACE
    CALLB key
    JPF moved

fire:
    PUSHL cooldown
    PUSH 0
    EQ
    JPF moved
    PUSHL x
    PUSHL y
    SUBK 10
    CALLP shot
    POP
    PUSHLA cooldown
    STOREK 5
moved:
    FRAME
    JMP loop
end

; The engine flame: drawn translucent just behind the ship, flickering.
process flame
    PUSHLA priority         ; after the ship has moved
    STOREK 9
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA z
    STOREK -4
    PUSHLA flags
    STOREK TRANSLUCENT
loop:
    PUSHLA x                ; x = father's x, y = father's y + 7
    PUSHL parent
    LOADK x
    STOREP
    PUSHLA y
    PUSHL parent
    LOADK y
    ADDK 7
    STOREP
    PUSHLA anim
    INC
    POP
    PUSHLA graph            ; graph = G_FLAME + anim / 2 % 2
    PUSHL anim
    QUOTK 2
    PUSH 2
    MOD
    ADDK G_FLAME
    STOREP
    FRAME
    JMP loop
end

; A shot flies up until it leaves the screen, or an enemy kills it (hit).
process shot(x, y)
    PUSHLA priority
    STOREK 5
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_SHOT
    PUSHLA z
    STOREK -2
loop:
    FRAME
    PUSHLA y
    PUSH 8
    SUBSET
    PUSH -10
    GT
    JPF gone
    JMP loop
gone:
end

; ============================================================ the enemies
; Each enemy moves, asks hit() whether a shot reached it, and if so calls
; blow_up() and ends.

; A saucer drifts down, bouncing from side to side, and comes back at the top.
process saucer(x, y)
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSH enemies
    INC
    POP
    PUSHLA vx               ; vx = -2 or 2
    PUSH2 0, 1
    CALLP rnd
    MULK 4
    SUBK 2
    STOREP
loop:
    PUSHLA anim
    INC
    POP
    PUSHLA graph            ; the lights run round: graph = G_SAUCER + anim / 3 % 4
    PUSHL anim
    QUOTK 3
    PUSH 4
    MOD
    ADDK G_SAUCER
    STOREP
    PUSHLA x
    PUSHL vx
    ADDSET
    POP
    PUSHL x
    PUSH 14
    LT
    PUSHL x
    PUSH 306
    GT
    OR
    JPF no_bounce
    PUSHLA vx
    PUSHL vx
    NEG
    STOREP
no_bounce:
    PUSHLA y                ; down one pixel every second frame
    PUSHL anim
    PUSH 1
    AND
    ADDSET
    PUSH 210
    GT
    JPF on_screen
    PUSHLA y
    STOREK -10
on_screen:
    PUSHL x
    PUSHL y
    PUSH 11
    CALLP hit
    JPF alive
    PUSHL x
    PUSHL y
    PUSH 100
    CALLP blow_up
    POP
    RET
alive:
    FRAME
    JMP loop
end

; A spinning star bounces around the upper half: a rotated sprite.
process spinner(x, y)
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_SPINNER
    PUSH enemies
    INC
    POP
    PUSHLA vx
    PUSH2 -3, 3
    CALLP rnd
    STOREP
    PUSHLA vy
    PUSH2 1, 2
    CALLP rnd
    STOREP
    PUSHLA spin             ; up to 15 degrees a frame, either way (never 0)
    PUSH2 -15, 15
    CALLP rnd
    MULK 1000
    STOREP
    PUSHL spin
    PUSH 0
    EQ
    JPF turning
    PUSHLA spin
    STOREK 10000
turning:
loop:
    PUSHLA angle
    PUSHL spin
    ADDSET
    POP
    PUSHLA x
    PUSHL vx
    ADDSET
    POP
    PUSHL x
    PUSH 12
    LT
    PUSHL x
    PUSH 308
    GT
    OR
    JPF no_bounce_x
    PUSHLA vx
    PUSHL vx
    NEG
    STOREP
no_bounce_x:
    PUSHLA y
    PUSHL vy
    ADDSET
    POP
    PUSHL y
    PUSH 24
    LT
    PUSHL y
    PUSH 140
    GT
    OR
    JPF no_bounce_y
    PUSHLA vy
    PUSHL vy
    NEG
    STOREP
no_bounce_y:
    PUSHL x
    PUSHL y
    PUSH 10
    CALLP hit
    JPF alive
    PUSHL x
    PUSHL y
    PUSH 150
    CALLP blow_up
    POP
    RET
alive:
    FRAME
    JMP loop
end

; A crab walks along a row, facing where it goes: moving left it is drawn
; mirrored.  At the edge it turns and steps down a row.
process crab(x, y)
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSH enemies
    INC
    POP
    PUSHLA vx
    STOREK 1
loop:
    PUSHLA anim
    INC
    POP
    PUSHLA graph            ; graph = G_CRAB + anim / 4 % 4
    PUSHL anim
    QUOTK 4
    PUSH 4
    MOD
    ADDK G_CRAB
    STOREP
    PUSHLA flags            ; flags = MIRROR_X while vx < 0
    PUSHL vx
    PUSH 0
    LT
    MULK MIRROR_X
    STOREP
    PUSHL anim              ; a step every second frame
    PUSH 1
    AND
    JPF checked
    PUSHLA x
    PUSHL vx
    ADDSET
    POP
    PUSHL x
    PUSH 14
    LT
    PUSHL x
    PUSH 306
    GT
    OR
    JPF checked
    PUSHLA vx
    PUSHL vx
    NEG
    STOREP
    PUSHLA y                ; a row down; from the bottom back to the top
    PUSH 12
    ADDSET
    PUSH 160
    GT
    JPF checked
    PUSHLA y
    STOREK 60
checked:
    PUSHL x
    PUSHL y
    PUSH 10
    CALLP hit
    JPF alive
    PUSHL x
    PUSHL y
    PUSH 50
    CALLP blow_up
    POP
    RET
alive:
    FRAME
    JMP loop
end

; A ghost is translucent and breathes (its size swings between 70 % and
; 130 %) while it drifts towards the ship.
process ghost(x, y)
    private grow = 3        ; size change per frame
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA flags
    STOREK TRANSLUCENT
    PUSH enemies
    INC
    POP
    PUSHLA vy
    STOREK 1
loop:
    PUSHLA anim
    INC
    POP
    PUSHLA graph            ; graph = G_GHOST + anim / 6 % 2
    PUSHL anim
    QUOTK 6
    PUSH 2
    MOD
    ADDK G_GHOST
    STOREP
    PUSHLA size
    PUSHL grow
    ADDSET
    POP
    PUSHL size
    PUSH 70
    LT
    PUSHL size
    PUSH 130
    GT
    OR
    JPF same_growth
    PUSHLA grow
    PUSHL grow
    NEG
    STOREP
same_growth:
    PUSHL anim              ; every third frame a pixel towards the ship
    PUSH 3
    MOD
    PUSH 0
    EQ
    JPF no_drift
    PUSHLA x                ; x += sign(ship's x - x)
    PUSHL x
    PUSHG player_id
    LOADK x
    LT
    PUSHL x
    PUSHG player_id
    LOADK x
    GT
    SUB
    ADDSET
    POP
    PUSHLA y                ; and up and down between 40 and 120
    PUSHL vy
    ADDSET
    POP
    PUSHL y
    PUSH 40
    LT
    PUSHL y
    PUSH 120
    GT
    OR
    JPF no_drift
    PUSHLA vy
    PUSHL vy
    NEG
    STOREP
no_drift:
    PUSHL x
    PUSHL y
    PUSHL size
    QUOTK 12
    CALLP hit
    JPF alive
    PUSHL x
    PUSHL y
    PUSH 200
    CALLP blow_up
    POP
    RET
alive:
    FRAME
    JMP loop
end

; A mothership leads a squadron: four escorts, its children, hold their
; places around it.  It takes six hits, flashing translucent at each; when it
; goes, its whole family goes with it.
process mothership(x, y, vx)
    private hits = 6
    private c               ; walks the list of children
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_MOTHERSHIP
    PUSH enemies
    INC
    POP
    PUSH3 -30, -6, 0        ; escort(dx, dy, flags)
    CALLP escort
    POP
    PUSH3 30, -6, 0
    CALLP escort
    POP
    PUSH3 -16, 14, MIRROR_Y ; the lower two upside down
    CALLP escort
    POP
    PUSH3 16, 14, MIRROR_Y
    CALLP escort
    POP
loop:
    PUSHLA flags
    STOREK 0
    PUSHLA x
    PUSHL vx
    ADDSET
    POP
    PUSHL x
    PUSH 40
    LT
    PUSHL x
    PUSH 280
    GT
    OR
    JPF no_bounce
    PUSHLA vx
    PUSHL vx
    NEG
    STOREP
no_bounce:
    PUSHL x
    PUSHL y
    PUSH 16
    CALLP hit
    JPF alive
    PUSHLA flags            ; hit: flash
    STOREK TRANSLUCENT
    PUSHLA hits
    DEC
    PUSH 0
    GT
    JPF destroyed
alive:
    FRAME
    JMP loop

destroyed:
    ; One signal kills the mothership and every descendant.  A signal does
    ; not stop the code that is running: the mothership goes on to the end of
    ; its turn, and the killed escorts keep their places until the next frame
    ; starts, so it can still walk its children and blow each one up.
    PUSHID
    PUSH S_TREE + S_KILL
    CALLBD signal
    PUSHLA c                ; c = first child
    PUSHL child
    STOREP
children:
    PUSHL c
    PUSH 0
    NE
    JPF children_done
    PUSHL c                 ; only escorts: the explosions made here are children too
    LOADK type_code
    PUSH type escort
    EQ
    JPF next_child
    PUSHL c
    LOADK x
    PUSHL c
    LOADK y
    PUSH 50
    CALLP blow_up
    POP
next_child:
    PUSHLA c                ; c = c's older sibling
    PUSHL c
    LOADK older_sibling
    STOREP
    JMP children
children_done:
    PUSHL x
    PUSHL y
    PUSH 500
    CALLP blow_up
    POP
end

; An escort holds its place (dx, dy) beside its father.  Its priority is
; below its father's, so it moves after the father in every frame.
process escort(dx, dy, flags)
    private dx
    private dy
    PUSHLA priority
    STOREK -1
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_ESCORT
    PUSH enemies
    INC
    POP
loop:
    PUSHLA anim
    INC
    POP
    PUSHLA x                ; x = father's x + dx
    PUSHL parent
    LOADK x
    PUSHL dx
    ADD
    STOREP
    PUSHLA y                ; y = father's y + dy, bobbing a pixel
    PUSHL parent
    LOADK y
    PUSHL dy
    ADD
    PUSHL anim
    QUOTK 8
    PUSH 1
    AND
    ADD
    STOREP
    PUSHL x
    PUSHL y
    PUSH 8
    CALLP hit
    JPF alive
    PUSHL x
    PUSHL y
    PUSH 50
    CALLP blow_up
    POP
    RET
alive:
    FRAME
    JMP loop
end

; ============================================================ effects

; An explosion runs through its eight pictures, two frames each, turned by
; a random angle; the last four are drawn translucent as it fades.
process explosion(x, y)
    PUSHLA priority
    STOREK -5
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA z
    STOREK -8
    PUSHLA angle
    PUSH2 0, 359
    CALLP rnd
    MULK 1000
    STOREP
loop:
    PUSHLA graph            ; graph = G_EXPLOSION + anim / 2
    PUSHL anim
    QUOTK 2
    ADDK G_EXPLOSION
    STOREP
    PUSHLA flags            ; flags = TRANSLUCENT from the fifth picture on
    PUSHL anim
    PUSH 8
    GE
    MULK TRANSLUCENT
    STOREP
    FRAME
    PUSHLA anim
    INC
    PUSH 16
    LT
    JPF done
    JMP loop
done:
end

; A star falls slowly behind everything; the brighter, the faster.
process star(x, y)
    PUSHLA priority
    STOREK -20
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA z
    STOREK 50
    PUSHLA vy               ; kind 0, 1 or 2: graph G_STAR + kind, speed kind + 1
    PUSH2 0, 2
    CALLP rnd
    STOREP
    PUSHLA graph
    PUSHL vy
    ADDK G_STAR
    STOREP
    PUSHLA vy
    INC
    POP
loop:
    PUSHLA y
    PUSHL vy
    ADDSET
    PUSH 202
    GT
    JPF shown
    PUSHLA y
    STOREK -2
shown:
    FRAME
    JMP loop
end

; "WAVE n" as a graphic (write_in_map): it zooms in, stays, fades through
; translucency, and its graphic is released.
process banner
    PUSHLA priority
    STOREK -10
    PUSH wave_text          ; wave_text = "WAVE " + wave
    PUSH "WAVE "
    SSTORE
    POP
    PUSH wave_text
    PUSHG wave
    CALLP append_number
    POP
    PUSHLA graph            ; a new graphic in file 0, anchored at its centre
    PUSHG font
    PUSH wave_text
    PUSH 4
    CALLB write_in_map
    STOREP
    PUSHLA file
    STOREK 0
    PUSHLA x
    STOREK 160
    PUSHLA y
    STOREK 96
    PUSHLA z
    STOREK -30
    PUSHLA size
    STOREK 600
zoom:
    FRAME
    PUSHLA size             ; from 600 % down to 200 %
    PUSH 25
    SUBSET
    PUSH 200
    GT
    JPF stay
    JMP zoom
stay:
    PUSHLA anim
    INC
    PUSH 45
    LT
    JPF fade
    FRAME
    JMP stay
fade:
    PUSHLA flags
    STOREK TRANSLUCENT
    PUSHLA anim
    STOREK 0
vanish:
    FRAME
    PUSHLA anim
    INC
    PUSH 12
    LT
    JPF done
    JMP vanish
done:
    PUSHL graph
    CALLBD unload_map
end

; ============================================================ helpers

; A new wave: the banner and 36 enemies.
function new_wave
    private k = 0
    PUSH wave
    INC
    POP
    CALLP banner
    POP
saucers:                    ; eight saucers along the top
    PUSHL k
    MULK 38
    ADDK 26
    PUSH2 24, 50
    CALLP rnd
    CALLP saucer
    POP
    PUSHLA k
    INC
    PUSH 8
    LT
    JPF saucers_done
    JMP saucers
saucers_done:
    PUSHLA k
    STOREK 0
spinners:                   ; six spinners anywhere in the upper half
    PUSH2 30, 290
    CALLP rnd
    PUSH2 40, 120
    CALLP rnd
    CALLP spinner
    POP
    PUSHLA k
    INC
    PUSH 6
    LT
    JPF spinners_done
    JMP spinners
spinners_done:
    PUSHLA k
    STOREK 0
crabs:                      ; eight crabs in a row
    PUSHL k
    MULK 34
    ADDK 40
    PUSH 100
    CALLP crab
    POP
    PUSHLA k
    INC
    PUSH 8
    LT
    JPF crabs_done
    JMP crabs
crabs_done:
    PUSHLA k
    STOREK 0
ghosts:                     ; four ghosts
    PUSHL k
    MULK 80
    ADDK 40
    PUSH2 50, 110
    CALLP rnd
    CALLP ghost
    POP
    PUSHLA k
    INC
    PUSH 4
    LT
    JPF ghosts_done
    JMP ghosts
ghosts_done:
    PUSH3 90, 36, 1         ; two squadrons, flying opposite ways
    CALLP mothership
    POP
    PUSH3 230, 66, -1
    CALLP mothership
    POP
end

; hit(x, y, r): 1 when a shot lies within r pixels of (x, y) across and
; down; that shot is killed.  0 when none does.
function hit(x, y, r)
    private r
    private s               ; a shot
    private dx
    private dy
next:
    PUSHLA s                ; s = the next shot (0: no more)
    PUSH type shot
    CALLB get_id
    STOREP
    PUSHL s
    PUSH 0
    NE
    JPF none
    PUSHLA dx
    PUSHL s
    LOADK x
    PUSHL x
    SUB
    STOREP
    PUSHLA dy
    PUSHL s
    LOADK y
    PUSHL y
    SUB
    STOREP
    PUSHL dx                ; -r < dx < r and -r < dy < r
    PUSHL r
    LT
    PUSHL dx
    PUSHL r
    NEG
    GT
    AND
    PUSHL dy
    PUSHL r
    LT
    AND
    PUSHL dy
    PUSHL r
    NEG
    GT
    AND
    JPF next
    PUSHL s
    PUSH S_KILL
    CALLBD signal
    PUSH 1
    RETV
none:
    PUSH 0
    RETV
end

; blow_up(x, y, points): an explosion at (x, y), the points to the score, an
; enemy fewer.
function blow_up(x, y, points)
    private points
    PUSH score
    PUSHL points
    ADDSET
    POP
    PUSH enemies
    DEC
    POP
    PUSHL x
    PUSHL y
    CALLP explosion
    POP
end

; rnd(lo, hi): a number from lo to hi, both included.  A linear
; congruential generator with a fixed start, so every run is the same.
function rnd(lo, hi)
    private lo
    private hi
    PUSH seed               ; seed = seed * 1103515245 + 12345
    PUSHG seed
    MULK 1103515245
    ADDK 12345
    STOREP
    PUSHG seed              ; lo + (seed >> 16 & 32767) % (hi - lo + 1)
    PUSH 16
    SHR
    PUSH 32767
    AND
    PUSHL hi
    PUSHL lo
    SUB
    ADDK 1
    MOD
    PUSHL lo
    ADD
    RETV
end

function min(a, b)
    private a
    private b
    PUSHL a
    PUSHL b
    LT
    JPF take_b
    PUSHL a
    RETV
take_b:
    PUSHL b
    RETV
end

function max(a, b)
    private a
    private b
    PUSHL a
    PUSHL b
    GT
    JPF take_b
    PUSHL a
    RETV
take_b:
    PUSHL b
    RETV
end

; number_arg(text): the number a text of decimal digits stands for; -1 for
; any other text.
function number_arg(text)
    private text
    private i = 0
    private n = 0
    private c
next:
    PUSHLA c                ; c = byte i of the text
    PUSHL text
    PUSHL i
    BLOAD
    STOREP
    PUSHL c
    PUSH 0
    NE
    JPF ended
    PUSHL c
    PUSH '0'
    GE
    PUSHL c
    PUSH '9'
    LE
    AND
    JPF not_a_number
    PUSHLA n                ; n = n * 10 + c - '0', kept below a million
    PUSHL n
    MULK 10
    PUSHL c
    ADD
    SUBK '0'
    STOREP
    PUSHL n
    PUSH 1000000
    LT
    JPF not_a_number
    PUSHLA i
    INC
    POP
    JMP next
ended:
    PUSHL i
    PUSH 0
    GT
    JPF not_a_number
    PUSHL n
    RETV
not_a_number:
    PUSH -1
    RETV
end

; append_number(text, n): the decimal digits of n (0 or more) appended to
; the string variable text.
function append_number(text, n)
    private text
    private n
    private k = 0
split:                      ; digits[k] = n % 10, from the last digit on
    PUSH digits
    PUSHL k
    ADD
    PUSHL n
    PUSH 10
    MOD
    STOREP
    PUSHLA k
    INC
    POP
    PUSHLA n
    PUSH 10
    QUOTSET
    PUSH 0
    GT
    JPF join
    JMP split
join:                       ; appended first digit first
    PUSHLA k
    DEC
    POP
    PUSHL text
    PUSH digits
    PUSHL k
    INDEX
    ADDK '0'
    SADDSET
    POP
    PUSHL k
    PUSH 0
    GT
    JPF done
    JMP join
done:
end

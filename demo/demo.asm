; demo.asm - the RYX demo game: a small space shooter in five stages.
;
;     title       the high-score table and a menu: PLAY or QUIT (arrows and
;                 Enter or space, a click, or the joystick)
;     waves       saucers, spinning stars, walking crabs, homing ghosts and
;                 squadrons of a mothership with its escorts, over a
;                 two-layer parallax scroll that follows the ship
;     crawlers    bugs that find their way to the ship through a field of
;                 rocks (path_find)
;     bonus       gems to fly to over a mode-7 floor with pylons on it
;     name entry  three letters for the table, which is saved to demo.hi
;
; Until a key is pressed an autopilot plays.
;
;     arrows  move            space  fire
;     F       freeze / wake the squadrons
;     Esc     fade out and end (Ctrl+Esc and Alt+X, the run-time's own quit
;             keys, end at once)
;
; A number among the arguments is a frame limit: "ryx-demo 300" runs 300
; frames, each stage at most a fifth of them, fades out and ends with a line
; telling the frames, the score, the stages begun and the best score.
;
; The program is a handful of processes and functions:
;
;     demo         the main program: resources, stages, the end
;     stage_start, stage_tick   a stage's set-up and its turn in a frame,
;                  through title_*, waves_*, path_*, bonus_*, entry_*
;     player       the ship; flame follows it, shot flies up from it
;     saucer, spinner, crab, ghost, mothership + escort, crawler   enemies
;     camera       what the scroll follows
;     glider, pylon, gem        on the mode-7 floor
;     explosion, star, banner   effects
;     hud_start, hud_tick       the HUD's texts and drawings
;     new_wave, hit, blow_up, score_line, enter_score, min, max,
;     number_arg               helper functions
;
; The graphics (demo.fpg), the font (demo.fnt), the palette (demo.pal), the
; sound effect (demo.wav) and the song (demo.mod) are made by tools/demogen
; at build time; the build binds them in a data archive to the executable
; build/ryx-demo.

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
.const G_CRAWLER = 90       ; 90 and 91: its legs walking
.const G_PYLON = 92
.const G_GEM = 93
.const G_BACKGROUND = 100   ; also the back layer of the scroll
.const G_ROCKS = 101        ; the front layer of the scroll, 640 x 400
.const G_FLOOR = 102        ; the bonus stage's mode-7 floor, 256 x 256
.const G_CELLS = 103        ; the crawlers' obstacle map, a pixel a cell
.const G_FIELD = 104        ; its picture, 16 pixels a cell

; ------------------------------------------------------------ key codes
.const K_ESC = 1
.const K_F = 33
.const K_SPACE = 57
.const K_UP = 72
.const K_LEFT = 75
.const K_RIGHT = 77
.const K_DOWN = 80
.const K_ENTER = 28

; ------------------------------------------------------------ stages
.const ST_TITLE = 0         ; the high scores and the menu
.const ST_WAVES = 1         ; waves of enemies over the scroll
.const ST_PATH = 2          ; crawlers through the obstacle field
.const ST_BONUS = 3         ; gems on the mode-7 floor
.const ST_ENTRY = 4         ; game over and the name for the table
.const CRAWLERS = 10        ; crawlers in their wave

; ------------------------------------------------------------ colours and places
.const SEL_COLOUR = 78      ; yellow: the menu's box
.const HUD_LINE = 108       ; cyan: the HUD's lines and frames
.const RADAR_FILL = 118     ; dark blue, mixed with what is under it
.const BLIP = 221           ; lime: the ship on the radar
.const SHIELD_COLOUR = 92   ; green
.const FLOOR_FILL = 181     ; sand, beyond the edge of the floor
.const RADAR_X = 250        ; the radar's top left corner
.const RADAR_Y = 16
.const NO_NAME = 0x2D2D2D   ; "---", the name of an empty entry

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
.global player_id           ; the ship, which ghosts drift towards
.global stage               ; ST_TITLE .. ST_ENTRY
.global stage_time          ; frames the stage has run
.global stage_len = 900     ; longest stage; shorter with a frame limit
.global stages              ; stages begun, for the closing line
.global quit                ; 1 once QUIT is chosen
.global snd                 ; the sound effect
.global tune                ; the song
.global boom_ch             ; channel of the last explosion's sound
.global boom_vol            ; its volume, falling to 0
.global shield = 100        ; the ship's shield, 0 .. 100
.global choice              ; the title's menu item: 0 PLAY, 1 QUIT
.global sel_box             ; drawings: the menu's box, the shield bar,
.global shield_bar          ; the radar blip
.global radar_dot
.global glider_id           ; the bonus stage's viewer
.global spawned             ; crawlers that came in
.global name                ; the name entered, up to three letters in a word
.global shown_name          ; that name and the letter being chosen
.global letters             ; letters taken
.global letter              ; the letter being chosen
.global hiscores[10] = 0, NO_NAME, 0, NO_NAME, 0, NO_NAME, 0, NO_NAME, 0, NO_NAME
.string hud_text[60]        ; the HUD's line, rebuilt every frame
.string hi_text0[30]        ; the five lines of the table
.string hi_text1[30]
.string hi_text2[30]
.string hi_text3[30]
.string hi_text4[30]
.global hi_texts[] = hi_text0, hi_text1, hi_text2, hi_text3, hi_text4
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

    ; With a frame limit the autopilot gives each of the five stages an even
    ; share of it, so that a short run still plays them all.
    PUSHG frame_limit
    PUSH 0
    GT
    JPF no_share
    PUSH stage_len          ; stage_len = max((frame_limit - 40) / 5, 20)
    PUSHG frame_limit
    SUBK 40
    QUOTK 5
    PUSH 20
    CALLP max
    STOREP
no_share:

    PUSHLA priority         ; the main program runs last in every frame
    STOREK -10
    PUSH2 30, 2             ; 30 frames per second, at most 2 skipped when late
    CALLBD set_fps
    PUSH 1993               ; the same seed every run: the same game
    CALLBD rand_seed
    PUSH file_unit          ; files are read and written in words
    STOREK 4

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
    PUSH snd                ; the one sound effect, played at many pitches
    PUSH2 "demo.wav", 0
    CALLB load_pcm
    STOREP
    PUSH tune               ; the music, looping from the title on
    PUSH2 "demo.mod", 1
    CALLB load_song
    STOREP
    PUSHG tune
    CALLBD song

    ; The high-score table of the last run, if there is one in the current
    ; directory (a missing file leaves the table as it starts).
    PUSH2 "demo.hi", hiscores
    CALLBD load

    PUSH restore_kind       ; every frame is erased from the whole background
    STOREK 1

    ; The mouse pointer is a sprite like any other.
    PUSH mouse + 3          ; mouse.file
    PUSHG gfx
    STOREP
    PUSH mouse + 4          ; mouse.graph
    STOREK G_POINTER

    PUSH text_depth         ; texts over the sprites, under the pointer
    STOREK -20
    PUSH draw_depth         ; the HUD's drawings over the texts
    STOREK -25

    CALLBD fade_on          ; from black to the palette, a step per frame

; ------------------------------------------------------------ a new stage
; Everything of the last stage goes (processes, texts, drawings, planes);
; then the stage in `stage` sets itself up.
begin_stage:
    CALLBD let_me_alone
    PUSH 0
    CALLBD delete_text
    PUSH -1
    CALLBD delete_draw
    PUSH 0
    CALLBD stop_scroll
    PUSH 0
    CALLBD stop_mode7
    PUSHG gfx
    PUSH G_BACKGROUND
    CALLBD put_screen
    PUSH enemies
    STOREK 0
    PUSH stage_time
    STOREK 0
    PUSH stages
    INC
    POP
    PUSHG font
    PUSH4 316, 2, 2, frames_per_second      ; the frame rate, top right
    CALLBD write_int
    PUSHG stage
    CALLP stage_start
    POP

; ------------------------------------------------------------ every frame
main_loop:
    PUSH frames             ; frames += 1
    INC
    POP
    PUSH stage_time
    INC
    POP

    ; The end: the frame limit, Esc, or QUIT on the title's menu.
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
    PUSHG quit
    OR
    JPF no_esc
    JMP finish
no_esc:

    ; The stage's own turn: 1 when it is over.
    PUSHG stage
    CALLP stage_tick
    JPF stage_goes_on
    PUSH stage              ; the next stage: title, waves, crawlers, bonus,
    PUSHG stage             ; name entry, title again
    ADDK 1
    PUSH 5
    MOD
    STOREP
    PUSHG shield            ; a ship without shield goes to the name entry
    PUSH 0
    LE
    PUSHG stage
    PUSH ST_TITLE
    NE
    AND
    JPF next_stage
    PUSH stage
    STOREK ST_ENTRY
next_stage:
    JMP begin_stage
stage_goes_on:

    ; An explosion's roar fades and falls in pitch.
    PUSHG boom_vol
    PUSH 0
    GT
    JPF quiet
    PUSH boom_vol
    PUSH 24
    SUBSET
    POP
    PUSHG boom_ch
    PUSHG boom_vol
    PUSHG boom_vol
    QUOTK 3
    ADDK 60
    CALLBD change_sound
quiet:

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
    ; "RYX demo: <frames> frames, score <score>, wave <wave>, stage <stages>,
    ; best <best score>", built with the string built-ins.
    PUSH2 message, "RYX demo: "
    CALLBD strcpy
    PUSH message
    PUSHG frames
    CALLB itoa
    CALLBD strcat
    PUSH2 message, " frames, score "
    CALLBD strcat
    PUSH message
    PUSHG score
    CALLB itoa
    CALLBD strcat
    PUSH2 message, ", wave "
    CALLBD strcat
    PUSH message
    PUSHG wave
    CALLB itoa
    CALLBD strcat
    PUSH2 message, ", stage "
    CALLBD strcat
    PUSH message
    PUSHG stages
    CALLB itoa
    CALLBD strcat
    PUSH2 message, ", best "
    CALLBD strcat
    PUSH message
    PUSHG hiscores
    CALLB itoa
    CALLBD strcat
    PUSH message            ; print the line and end with status 0
    PUSH 0
    CALLB exit
end

; ============================================================ the stages

; stage_start(s): sets up stage s on a clean screen.
function stage_start(s)
    private s
    PUSHL s
    PUSH ST_TITLE
    EQ
    JPF not_title
    CALLP title_start
    RETV
not_title:
    PUSHL s
    PUSH ST_ENTRY
    EQ
    JPF playing
    CALLP entry_start
    RETV

    ; The three playing stages share the ship, the shield and the HUD.
playing:
    PUSH shield
    STOREK 100
    PUSH player_id
    CALLP player
    STOREP
    CALLP hud_start
    POP
    PUSHL s
    PUSH ST_WAVES
    EQ
    JPF not_waves
    CALLP waves_start
    RETV
not_waves:
    PUSHL s
    PUSH ST_PATH
    EQ
    JPF not_path
    CALLP path_start
    RETV
not_path:
    CALLP bonus_start
    RETV
end

; stage_tick(s): stage s's turn in this frame; 1 when the stage is over.
function stage_tick(s)
    private s
    PUSHL s
    PUSH ST_TITLE
    EQ
    JPF not_title
    CALLP title_tick
    RETV
not_title:
    PUSHL s
    PUSH ST_ENTRY
    EQ
    JPF playing
    CALLP entry_tick
    RETV
playing:
    CALLP hud_tick
    POP
    PUSHG shield            ; out of shield: the game is over
    PUSH 0
    LE
    JPF shielded
    PUSH 1
    RETV
shielded:
    PUSHG stage_time        ; a stage lasts stage_len frames at most
    PUSHG stage_len
    GE
    JPF in_time
    PUSH 1
    RETV
in_time:
    PUSHL s
    PUSH ST_WAVES
    EQ
    JPF not_waves
    CALLP waves_tick
    RETV
not_waves:
    PUSHL s
    PUSH ST_PATH
    EQ
    JPF not_path
    CALLP path_tick
    RETV
not_path:
    CALLP bonus_tick
    RETV
end

; ------------------------------------------------------------ title
; The title: the high-score table and a menu, PLAY or QUIT, chosen with the
; arrows and Enter or space, a click, or the joystick.  The autopilot plays
; after a while.
function title_start
    private k = 0
    PUSHG font
    PUSH4 160, 2, 1, "R Y X   D E M O"
    CALLBD write
    PUSHG font
    PUSH4 160, 30, 1, "HIGH SCORES"
    CALLBD write
lines:                      ; hi_text[k] = "<k + 1>. <name>  <score>"
    PUSHL k
    CALLP score_line
    POP
    PUSHG font
    PUSH 160
    PUSHL k
    MULK 11
    ADDK 44
    PUSH 1
    PUSH hi_texts
    PUSHL k
    INDEX
    CALLBD write
    PUSHLA k
    INC
    PUSH 5
    LT
    JPF lines_done
    JMP lines
lines_done:
    PUSHG font
    PUSH4 160, 120, 1, "PLAY"
    CALLBD write
    PUSHG font
    PUSH4 160, 134, 1, "QUIT"
    CALLBD write
    PUSHG font
    PUSH4 160, 199, 7, "ARROWS + ENTER   MOUSE   JOYSTICK"
    CALLBD write
    PUSH sel_box            ; a box round the chosen item
    PUSH4 2, SEL_COLOUR, 15, 0
    PUSH4 130, 116, 190, 127
    CALLB draw
    STOREP
    PUSH choice
    STOREK 0
    PUSH 0
    RETV
end

function title_tick
    private pick = 0
    ; The arrows move the choice, Enter or space takes it.
    PUSHG key_code
    PUSH K_UP
    EQ
    PUSHG key_code
    PUSH K_DOWN
    EQ
    OR
    JPF no_arrow
    PUSH choice
    PUSH 1
    PUSHG choice
    SUB
    STOREP
    PUSH autopilot
    STOREK 0
no_arrow:
    PUSHG key_code
    PUSH K_ENTER
    EQ
    PUSHG key_code
    PUSH K_SPACE
    EQ
    OR
    JPF no_enter
    PUSHLA pick
    STOREK 1
no_enter:
    ; A click on an item takes it.
    PUSHG mouse + 9
    JPF no_click
    PUSHG mouse + 1
    PUSH 116
    GE
    PUSHG mouse + 1
    PUSH 142
    LT
    AND
    JPF no_click
    PUSH choice             ; choice = (mouse.y - 116) / 14
    PUSHG mouse + 1
    SUBK 116
    QUOTK 14
    STOREP
    PUSHLA pick
    STOREK 1
no_click:
    ; The stick up or down chooses, its first button takes.
    PUSH 1
    CALLB get_joy_position
    PUSH -100
    LT
    JPF stick_not_up
    PUSH choice
    STOREK 0
stick_not_up:
    PUSH 1
    CALLB get_joy_position
    PUSH 100
    GT
    JPF stick_not_down
    PUSH choice
    STOREK 1
stick_not_down:
    PUSH 0
    CALLB get_joy_button
    JPF no_button
    PUSHLA pick
    STOREK 1
no_button:
    PUSHL pick              ; a choice by hand ends the autopilot
    JPF no_hand
    PUSH autopilot
    STOREK 0
no_hand:
    ; The autopilot plays after half a stage, five seconds at most.
    PUSHG autopilot
    PUSHG stage_time
    PUSHG stage_len
    QUOTK 2
    PUSH 150
    CALLP min
    GE
    AND
    JPF no_autoplay
    PUSH choice
    STOREK 0
    PUSHLA pick
    STOREK 1
no_autoplay:
    PUSHG sel_box
    PUSH2 SEL_COLOUR, 15
    PUSH 130
    PUSHG choice
    MULK 14
    ADDK 116
    PUSH 190
    PUSHG choice
    MULK 14
    ADDK 127
    CALLBD move_draw
    PUSHL pick
    JPF stay
    PUSHG choice            ; QUIT ends the game; PLAY starts a new one
    PUSH 1
    EQ
    JPF play
    PUSH quit
    STOREK 1
    PUSH 0
    RETV
play:
    PUSH score
    STOREK 0
    PUSH wave
    STOREK 0
    PUSH shield
    STOREK 100
    PUSH 1
    RETV
stay:
    PUSH 0
    RETV
end

; score_line(k): hi_text[k] = "<k + 1>. <name>  <score>" from entry k of the
; table.
function score_line(k)
    private k
    private t
    PUSHLA t
    PUSH hi_texts
    PUSHL k
    INDEX
    STOREP
    PUSHL t
    PUSHL k
    ADDK 1
    CALLB itoa
    CALLBD strcpy
    PUSHL t
    PUSH ". "
    CALLBD strcat
    PUSHL t                 ; the name: up to three letters in a word
    PUSHL k
    MULK 2
    ADDK hiscores + 1
    CALLBD strcat
    PUSHL t
    PUSH "  "
    CALLBD strcat
    PUSHL t
    PUSH hiscores
    PUSHL k
    MULK 2
    INDEX
    CALLB itoa
    CALLBD strcat
    PUSH 0
    RETV
end

; ------------------------------------------------------------ waves
function waves_start
    private k = 0
    PUSH 0                  ; scroll 0 on region 0, both layers repeating
    PUSHG gfx
    PUSH3 G_ROCKS, G_BACKGROUND, 0
    PUSH 15
    CALLBD start_scroll
    PUSH scroll + 1         ; the view follows the camera; the back layer
    CALLP camera            ; moves at half its speed (back_ratio 200)
    STOREP
stars:                      ; far stars drift over both
    PUSH2 0, 319
    CALLB rand
    PUSH2 0, 199
    CALLB rand
    CALLP star
    POP
    PUSHLA k
    INC
    PUSH 16
    LT
    JPF stars_done
    JMP stars
stars_done:
    PUSH 0
    RETV
end

; Two waves, or the stage's time.
function waves_tick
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
    PUSHG enemies           ; a new wave when the last enemy is gone
    PUSH 0
    EQ
    JPF going_on
    PUSHG wave
    PUSH 2
    GE
    JPF another
    PUSH 1
    RETV
another:
    CALLP new_wave
    POP
going_on:
    PUSH 0
    RETV
end

; The camera the scroll follows: in the rock field's coordinates, flying up
; two pixels a frame and half the ship's moves sideways.
process camera
    PUSHLA coord_type
    STOREK 1
    PUSHLA y
    STOREK 4000
loop:
    PUSHLA x
    PUSHG player_id
    LOADK x
    QUOTK 2
    ADDK 240
    STOREP
    PUSHLA y
    PUSH 2
    SUBSET
    POP
    FRAME
    JMP loop
end

; ------------------------------------------------------------ crawlers
; Crawlers come in at the top of an obstacle field painted on the background
; and find their way to the ship with path_find.
function path_start
    PUSHG gfx
    PUSH3 G_FIELD, 0, 0
    CALLBD put
    PUSH spawned
    STOREK 0
    PUSHG font
    PUSH4 160, 14, 1, "CRAWLERS"
    CALLBD write
    PUSH 0
    RETV
end

; A crawler every 12 frames, ten of them; over when all are gone.
function path_tick
    PUSHG spawned
    PUSH CRAWLERS
    LT
    PUSHG stage_time
    PUSH 12
    MOD
    PUSH 1
    EQ
    AND
    JPF no_spawn
    PUSH2 0, 19             ; a free cell of the top row
    CALLB rand
    MULK 16
    ADDK 8
    PUSH 8
    CALLP crawler
    POP
    PUSH spawned
    INC
    POP
no_spawn:
    PUSHG spawned
    PUSH CRAWLERS
    EQ
    PUSHG enemies
    PUSH 0
    EQ
    AND
    RETV
end

; crawler(x, y): walks the route path_find gives to the ship, a fresh one
; every 24 frames, turning towards each point with near_angle and advance.
process crawler(x, y)
    private route[16]       ; up to eight points (x, y)
    private points = 0
    private next = 0
    private tx
    private ty
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_CRAWLER
    PUSHLA angle            ; facing down
    STOREK 270000
    PUSH enemies
    INC
    POP
loop:
    PUSHLA anim
    INC
    POP
    PUSHLA graph            ; graph = G_CRAWLER + anim / 4 % 2
    PUSHL anim
    QUOTK 4
    PUSH 2
    MOD
    ADDK G_CRAWLER
    STOREP
    PUSHL anim
    PUSH 24
    MOD
    PUSH 1
    EQ
    JPF same_route
    PUSHLA points           ; points = path_find(1, gfx, G_CELLS, 16, ship's x, y, route, 16)
    PUSH 1
    PUSHG gfx
    PUSH2 G_CELLS, 16
    PUSHG player_id
    LOADK x
    PUSHG player_id
    LOADK y
    PUSHLA route
    PUSH 16
    CALLB path_find
    STOREP
    PUSHLA next
    STOREK 0
same_route:
    PUSHL next              ; the next point of the route, or the ship
    PUSHL points
    LT
    JPF to_ship
    PUSHLA tx
    PUSHLA route
    PUSHL next
    MULK 2
    INDEX
    STOREP
    PUSHLA ty
    PUSHLA route
    PUSHL next
    MULK 2
    ADDK 1
    INDEX
    STOREP
    JMP aimed
to_ship:
    PUSHLA tx
    PUSHG player_id
    LOADK x
    STOREP
    PUSHLA ty
    PUSHG player_id
    LOADK y
    STOREP
aimed:
    PUSHL tx                ; a point reached: on to the next
    PUSHL x
    SUB
    CALLB abs
    PUSHL ty
    PUSHL y
    SUB
    CALLB abs
    ADD
    PUSH 4
    LT
    JPF turn
    PUSHLA next
    INC
    POP
turn:
    PUSHLA angle
    PUSHL angle
    PUSHL x
    PUSHL y
    PUSHL tx
    PUSHL ty
    CALLB fget_angle
    PUSH 30000
    CALLB near_angle
    STOREP
    PUSH 2
    CALLBD advance
    PUSH type shot
    CALLB collision
    CALLP hit
    JPF not_shot
    PUSHL x
    PUSHL y
    PUSH 100
    CALLP blow_up
    POP
    RET
not_shot:
    PUSH type player
    CALLB collision
    PUSH 0
    NE
    JPF alive
    PUSH shield
    PUSH 10
    SUBSET
    POP
    PUSHL x
    PUSHL y
    PUSH 0
    CALLP blow_up
    POP
    RET
alive:
    FRAME
    JMP loop
end

; ------------------------------------------------------------ bonus
; A bonus flight over a mode-7 floor: pylons and gems stand on it, the
; glider (the plane's viewer) steers to the gems.
function bonus_start
    private k = 0
    PUSH 0
    PUSHG gfx
    PUSH4 G_FLOOR, 0, 0, 80     ; the whole screen, the horizon 80 rows down
    CALLBD start_mode7
    PUSH m7 + 2             ; eye height
    STOREK 28
    PUSH m7 + 6             ; beyond the floor: sand
    STOREK FLOOR_FILL
    PUSH m7 + 1             ; seen from the glider
    PUSH glider_id
    CALLP glider
    STOREP
    PUSHG glider_id
    STOREP
pylons:                     ; a pylon at every second crossing of the grid
    PUSHL k
    PUSH 3
    MOD
    MULK 64
    ADDK 64
    PUSHL k
    QUOTK 3
    MULK 64
    ADDK 64
    CALLP pylon
    POP
    PUSHLA k
    INC
    PUSH 9
    LT
    JPF pylons_done
    JMP pylons
pylons_done:
    PUSHLA k
    STOREK 0
gems:
    PUSH2 16, 240
    CALLB rand
    PUSH2 16, 240
    CALLB rand
    CALLP gem
    POP
    PUSHLA k
    INC
    PUSH 8
    LT
    JPF gems_done
    JMP gems
gems_done:
    PUSHG font
    PUSH4 160, 14, 1, "BONUS"
    CALLBD write
    PUSH 0
    RETV
end

; Over when every gem is taken.
function bonus_tick
    PUSHG enemies
    PUSH 0
    EQ
    RETV
end

; The glider flies over the floor: the autopilot turns it towards the first
; gem left (get_angle, near_angle), the arrows turn it by hand.
process glider
    private g
    PUSHLA coord_type
    STOREK 2
    PUSHLA x
    STOREK 128
    PUSHLA y
    STOREK 250
    PUSHLA angle
    STOREK 90000
loop:
    PUSHG autopilot
    JPF by_hand
    PUSHLA g
    PUSH type gem
    CALLB get_id
    STOREP
    PUSHL g
    PUSH 0
    NE
    JPF flown
    PUSHLA angle
    PUSHL angle
    PUSHL g
    CALLB get_angle
    PUSH 5000
    CALLB near_angle
    STOREP
    JMP flown
by_hand:
    PUSHLA angle            ; angle += 4 degrees left, -4 right
    PUSH K_LEFT
    CALLB key
    PUSH K_RIGHT
    CALLB key
    SUB
    MULK 4000
    ADDSET
    POP
flown:
    PUSH 3
    CALLBD advance
    PUSHL x                 ; off the floor: turn back to its middle
    PUSH 0
    LT
    PUSHL x
    PUSH 256
    GT
    OR
    PUSHL y
    PUSH 0
    LT
    OR
    PUSHL y
    PUSH 256
    GT
    OR
    JPF on_floor
    PUSHLA angle
    PUSHL angle
    PUSHL x
    PUSHL y
    PUSH2 128, 128
    CALLB fget_angle
    PUSH 10000
    CALLB near_angle
    STOREP
on_floor:
    FRAME
    JMP loop
end

process pylon(x, y)
    PUSHLA coord_type
    STOREK 2
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_PYLON
loop:
    FRAME
    JMP loop
end

; A gem bobs above the floor until the glider comes near it.
process gem(x, y)
    PUSHLA coord_type
    STOREK 2
    PUSHLA file
    PUSHG gfx
    STOREP
    PUSHLA graph
    STOREK G_GEM
    PUSH enemies
    INC
    POP
loop:
    PUSHLA anim
    INC
    POP
    PUSHLA height           ; height = |anim % 16 - 8|
    PUSHL anim
    PUSH 16
    MOD
    SUBK 8
    CALLB abs
    STOREP
    PUSHG glider_id
    CALLB get_dist
    PUSH 20
    LT
    JPF alive
    PUSH score
    PUSH 500
    ADDSET
    POP
    PUSH enemies
    DEC
    POP
    PUSHG snd               ; a high ping
    PUSH2 300, 700
    CALLBD sound
    RET
alive:
    FRAME
    JMP loop
end

; ------------------------------------------------------------ name entry
; The game is over: a score that makes the table asks for a name, three
; letters chosen with up and down and taken with space or Enter; the table
; is then saved.  The autopilot types RYX.
function entry_start
    PUSHG font
    PUSH4 160, 50, 1, "GAME OVER"
    CALLBD write
    PUSH2 hud_text, "SCORE "
    CALLBD strcpy
    PUSH hud_text
    PUSHG score
    CALLB itoa
    CALLBD strcat
    PUSHG font
    PUSH4 160, 70, 1, hud_text
    CALLBD write
    PUSH name
    STOREK 0
    PUSH letters
    STOREK 0
    PUSH letter
    STOREK 'A'
    PUSHG score             ; better than the last of the table?
    PUSHG hiscores + 8
    GT
    JPF no_entry
    PUSHG font
    PUSH4 160, 94, 1, "NEW HIGH SCORE - YOUR NAME"
    CALLBD write
    PUSHG font
    PUSH4 160, 110, 1, shown_name
    CALLBD write
    PUSH 0
    RETV
no_entry:
    PUSH letters
    STOREK 3
    PUSH 0
    RETV
end

function entry_tick
    PUSHG letters
    PUSH 3
    LT
    JPF entered
    PUSHG autopilot
    JPF by_hand
    PUSHG stage_time        ; a letter of "RYX" every eighth frame
    PUSH 8
    MOD
    PUSH 0
    EQ
    JPF show
    PUSH letter
    PUSH "RYX"
    PUSHG letters
    BLOAD
    STOREP
    JMP take
by_hand:
    PUSHG key_code
    PUSH K_UP
    EQ
    JPF not_up
    PUSH letter
    PUSHG letter
    SUBK 'A' - 1
    PUSH 26
    MOD
    ADDK 'A'
    STOREP
not_up:
    PUSHG key_code
    PUSH K_DOWN
    EQ
    JPF not_down
    PUSH letter
    PUSHG letter
    SUBK 'A' - 25
    PUSH 26
    MOD
    ADDK 'A'
    STOREP
not_down:
    PUSHG key_code
    PUSH K_SPACE
    EQ
    PUSHG key_code
    PUSH K_ENTER
    EQ
    OR
    JPF show
take:
    PUSH name               ; name += letter << 8 * letters
    PUSHG letter
    PUSH 8
    PUSHG letters
    MUL
    SHL
    ADDSET
    POP
    PUSH letters
    INC
    PUSH 3
    EQ
    JPF show
    CALLP enter_score
    POP
    PUSH 0
    RETV
show:
    PUSH shown_name         ; the name so far and the letter being chosen
    PUSHG name
    PUSHG letter
    PUSH 8
    PUSHG letters
    MUL
    SHL
    ADD
    STOREP
    PUSH 0
    RETV
entered:                    ; two seconds more, then the title and its table
    PUSHG stage_time
    PUSH 60
    GE
    RETV
end

; enter_score: the score and name go into the table at their rank, the
; lower entries move down, and the table is saved beside the game.
function enter_score
    private k = 0
    private j = 4
rank:
    PUSHG score
    PUSH hiscores
    PUSHL k
    MULK 2
    INDEX
    GT
    JPF lower
    JMP ranked
lower:
    PUSHLA k
    INC
    PUSH 5
    LT
    JPF not_ranked
    JMP rank
ranked:
    PUSHL j                 ; entries k .. 3 move to k + 1 .. 4
    PUSHL k
    GT
    JPF moved
    PUSH hiscores
    PUSHL j
    MULK 2
    ADD
    PUSH hiscores
    PUSHL j
    MULK 2
    SUBK 2
    INDEX
    STOREP
    PUSH hiscores
    PUSHL j
    MULK 2
    ADDK 1
    ADD
    PUSH hiscores
    PUSHL j
    MULK 2
    SUBK 1
    INDEX
    STOREP
    PUSHLA j
    DEC
    POP
    JMP ranked
moved:
    PUSH hiscores
    PUSHL k
    MULK 2
    ADD
    PUSHG score
    STOREP
    PUSH hiscores
    PUSHL k
    MULK 2
    ADDK 1
    ADD
    PUSHG name
    STOREP
    PUSH "demo.hi"          ; ten words: five scores and names
    PUSH2 hiscores, 10
    CALLBD save
not_ranked:
    PUSH 0
    RETV
end

; ------------------------------------------------------------ HUD
; The HUD: a text line built with the string built-ins, a shield bar, and a
; translucent radar box with the ship's blip, under a line.
function hud_start
    PUSHG font
    PUSH4 4, 2, 0, hud_text
    CALLBD write
    PUSH4 1, HUD_LINE, 15, 0                    ; the line under the texts
    PUSH4 0, 12, 319, 12
    CALLBD draw
    PUSH4 3, RADAR_FILL, 6, 0                   ; the radar, translucent
    PUSH4 RADAR_X, RADAR_Y, RADAR_X + 64, RADAR_Y + 40
    CALLBD draw
    PUSH4 2, HUD_LINE, 15, 0
    PUSH4 RADAR_X, RADAR_Y, RADAR_X + 64, RADAR_Y + 40
    CALLBD draw
    PUSH radar_dot
    PUSH4 3, BLIP, 15, 0
    PUSH4 0, 0, 1, 1
    CALLB draw
    STOREP
    PUSH4 2, HUD_LINE, 15, 0                    ; the shield bar's frame
    PUSH4 4, 190, 66, 196
    CALLBD draw
    PUSH shield_bar
    PUSH4 3, SHIELD_COLOUR, 12, 0
    PUSH4 6, 192, 64, 194
    CALLB draw
    STOREP
    PUSHG font
    PUSH4 70, 199, 6, "SHIELD"
    CALLBD write
    PUSH 0
    RETV
end

function hud_tick
    PUSH2 hud_text, "SCORE "  ; "SCORE <score>  WAVE <wave>"
    CALLBD strcpy
    PUSH hud_text
    PUSHG score
    CALLB itoa
    CALLBD strcat
    PUSH2 hud_text, "  WAVE "
    CALLBD strcat
    PUSH hud_text
    PUSHG wave
    CALLB itoa
    CALLBD strcat
    PUSHG shield_bar        ; the bar as long as the shield is strong
    PUSH2 SHIELD_COLOUR, 12
    PUSH2 6, 192
    PUSHG shield
    PUSH 0
    CALLP max
    MULK 58
    QUOTK 100
    ADDK 6
    PUSH 194
    CALLBD move_draw
    PUSHG radar_dot         ; the ship's place, a fifth of the screen's
    PUSH2 BLIP, 15
    PUSHG player_id
    LOADK x
    QUOTK 5
    ADDK RADAR_X
    PUSHG player_id
    LOADK y
    QUOTK 5
    ADDK RADAR_Y
    PUSHG player_id
    LOADK x
    QUOTK 5
    ADDK RADAR_X + 2
    PUSHG player_id
    LOADK y
    QUOTK 5
    ADDK RADAR_Y + 2
    CALLBD move_draw
    PUSH 0
    RETV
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
    PUSHL cooldown          ; no shots on the bonus floor
    PUSH 0
    EQ
    PUSHG stage
    PUSH ST_BONUS
    NE
    AND
    JPF moved
    PUSHL x
    PUSHL y
    SUBK 10
    CALLP shot
    POP
    PUSHG snd               ; the chirp, quiet and fast
    PUSH2 60, 460
    CALLBD sound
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
    CALLB rand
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
    PUSH type shot          ; a shot overlapping this graphic
    CALLB collision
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
    CALLB rand
    STOREP
    PUSHLA vy
    PUSH2 1, 2
    CALLB rand
    STOREP
    PUSHLA spin             ; up to 15 degrees a frame, either way (never 0)
    PUSH2 -15, 15
    CALLB rand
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
    PUSH type shot          ; a shot overlapping this graphic
    CALLB collision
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
    PUSH type shot          ; a shot overlapping this graphic
    CALLB collision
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
; 130 %) while it homes in on the ship: its heading turns towards the ship
; (get_angle, near_angle) and it drifts along it (x_advance).  Touching the
; ship costs the shield 10.
process ghost(x, y)
    private grow = 3        ; size change per frame
    private heading = 270000 ; where it drifts: down at first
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
    PUSHL anim              ; every second frame a pixel along its heading,
    PUSH 1                  ; which turns towards the ship by 3 degrees at most
    AND
    JPF no_drift
    PUSHLA heading
    PUSHL heading
    PUSHG player_id
    CALLB get_angle
    PUSH 3000
    CALLB near_angle
    STOREP
    PUSHL heading
    PUSH 1
    CALLBD x_advance
no_drift:
    PUSH type shot          ; a shot overlapping the ghost
    CALLB collision
    CALLP hit
    JPF alive
    PUSHL x
    PUSHL y
    PUSH 200
    CALLP blow_up
    POP
    RET
alive:
    PUSH type player        ; touching the ship: it costs 10 of the shield
    CALLB collision
    PUSH 0
    NE
    JPF untouched
    PUSH shield
    PUSH 10
    SUBSET
    POP
    PUSHL x
    PUSHL y
    PUSH 0
    CALLP blow_up
    POP
    RET
untouched:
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
    PUSH type shot          ; a shot overlapping this graphic
    CALLB collision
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
    PUSH type shot          ; a shot overlapping this graphic
    CALLB collision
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
    CALLB rand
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
    CALLB rand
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
    PUSH2 wave_text, "WAVE "  ; wave_text = "WAVE " + wave
    CALLBD strcpy
    PUSH wave_text
    PUSHG wave
    CALLB itoa
    CALLBD strcat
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
    CALLB rand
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
    CALLB rand
    PUSH2 40, 120
    CALLB rand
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
    CALLB rand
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

; hit(s): s is what collision(type shot) gave, a shot overlapping the
; caller's graphic, or 0.  A shot is killed and the result is 1; else 0.
function hit(s)
    private s
    PUSHL s
    PUSH 0
    NE
    JPF none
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
    PUSH boom_ch            ; the chirp, loud and slow: a roar that the main
    PUSHG snd               ; loop then fades and lowers
    PUSH2 400, 200
    CALLB sound
    STOREP
    PUSH boom_vol
    STOREK 400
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

// startup.cpp - ryx_main, interprete and inicializacion.
#include "runtime/startup.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "audio/mixer.h"
#include "files/archive.h"
#include "files/gamefiles.h"
#include "files/packfile.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "logic/blocks.h"
#include "logic/math.h"
#include "logic/random.h"
#include "planes/planes.h"
#include "platform/game_folder.h"
#include "platform/walls.h"
#include "render/draw.h"
#include "render/font.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "render/text.h"
#include "render/video.h"
#include "runtime/mainloop.h"
#include "runtime/options.h"
#include "runtime/quit_watch.h"
#include "runtime/save_state.h"
#include "vm/debugger.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/line_map.h"
#include "vm/memory.h"
#include "vm/messages.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/trace.h"

static const char banner[] = "RYXCORE Run time library - version 2.02a - https://ryx.example.org";

void inicializacion() {
    // Pointers to the predefined structures, and layout values from the header.
    mouse = mem + glob::mouse;
    scroll = mem + glob::scroll;
    m7 = mem + glob::m7;
    joy = mem + glob::joy;
    setup = mem + glob::setup;
    net = mem + glob::net;
    m8 = mem + glob::m8;
    dirinfo = mem + glob::dirinfo;
    fileinfo = mem + glob::fileinfo;
    video_modes = mem + glob::video_modes;
    inicio_privadas = mem[6];
    // iloc, iloc_len, iloc_pub_len and imem were set when the image was loaded.

    // Frame buffers, memory blocks, blend table, nearest-colour squares.
    alloc_screens();     // copia and copia2, zeroed
    init_blocks();       // the memory-block table, empty
    init_ghost_tables(); // the blend table's storage and the squares table

    // The root and the main process.
    init_processes();

    // Regions, graphic slots, fonts, texts, drawings, system font, random
    // seed, video modes and window, fade state.
    init_regions();        // every region the whole screen
    init_graphics_store(); // graphic-file slots
    init_texts();          // text slots
    init_drawings();       // drawing slots and their painting hook
    system_font();         // font slots, the system font in slot 0
    for (int i = 0; i < 96; i++) video_modes[i] = 0;
    init_rnd(int32_t(time(nullptr))); // the random seed
    detectar_vesa();                  // the mode list, then the window and the start-up picture
    svmode();
    init_fade_state();

    // The directory listing, empty.
    for (int i = 0; i < 1026; i++) dirinfo[i] = 0;

    // The mouse at the centre of the screen.
    mouse[2] = -512;
    mouse[6] = 100;
    mouse[13] = 2;
    mouse[0] = vga_an / 2;
    mouse[1] = vga_al / 2;
    check_mouse();

    // Scroll, mode-7 and m8 defaults.
    init_planes();
    for (int i = 0; i < 10; i++) m8[4 * i] = 256;

    // The clock, frame rate and skipping.
    init_timing();

    // Sine tables, the system palette.
    init_sin_cos();
    init_system_palette();

    // Packfile: none in use, then the first one of this program.
    packfile_reset();
    busca_packfile();

    // The span table: nothing to erase.
    init_volcado();

    // Open files: none.
    init_tabfiles();

    // Sound and song slots empty, then the mixer.
    clear_sound_tables();
    InitSound();
}

// The port an editor debugs the run through (--dap; 0: none).
static int dap_port = 0;

// A save state to start from (--load-state), read and checked before the
// run starts, applied once every subsystem is set up.
static std::vector<uint8_t> start_state;

void interprete() {
    inicializacion();
    if (!start_state.empty()) {
        std::string why;
        apply_state(start_state, &why);
        start_state = {};
    }
    // An editor that debugs the run connects before the walls shut sockets out.
    if (dap_port && !debug_adapter_listen(dap_port)) {
        fprintf(stderr, "ryx: cannot listen for an editor on 127.0.0.1:%d\n", dap_port);
        ryx_exit(status_usage);
    }
    // The window, the sound and the keyboard are open: the kernel's walls go
    // up before the game's first instruction.
    raise_walls(WallPlan{game_folder, image_folder, exebin, !game_folder[0]});
    while (procesos != 0) {
        if ((kbdFLAGS[1] && kbdFLAGS[29]) || alt_x) break;
        mainloop();
    }
    // Closing fade to black.
    dacout_r = dacout_g = dacout_b = 64;
    dacout_speed = 4;
    fade_wait();
    rvmode();
    kbdReset();
}

// The executable's own file as an absolute path, so that it still opens after
// the change to "resources": argv[0] when it names the file, else the system's
// link to the running program (started through PATH).
static const char *self_path(const char *argv0) {
    static char path[PATH_MAX + 1];
    if (FILE *f = fopen(argv0, "rb")) {
        fclose(f);
        return realpath(argv0, path) ? path : argv0;
    }
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return argv0;
    path[n] = 0;
    return path;
}

// Initialises SDL's video with a driver that shows a window or a screen:
// when SDL_VIDEODRIVER does not choose one, SDL would otherwise fall back to
// drawing the picture with characters on the terminal.  False when none works.
static bool init_display() {
    if (getenv("SDL_VIDEODRIVER")) return true; // SDL_Init uses the one chosen
    static const char *const drivers[] = {"x11", "dga", "fbcon", "directfb", "svgalib"};
    bool ok = false;
    for (const char *d : drivers) {
        setenv("SDL_VIDEODRIVER", d, 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
        // SDL 2 under the 1.2 interface answers a name it does not know with
        // a driver of its own choice, which may draw off screen: only one
        // that shows a picture counts.
        char name[64] = "";
        if (SDL_VideoDriverName(name, sizeof name) && strcmp(name, "offscreen") != 0 &&
            strcmp(name, "dummy") != 0) {
            ok = true;
            break;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    unsetenv("SDL_VIDEODRIVER");
    return ok;
}

// Reports an image that cannot be read: the run's own line, then the file and
// the system's reason on standard error.
[[noreturn]] static void unreadable(const char *path, int error) {
    printf("Error: Needs a RYX executable to load!\n");
    fflush(stdout);
    file_fault(path, "%s", strerror(error));
    ryx_exit(error_status());
}

int ryx_main(int argc, char **argv) {
    // The trailer of the executable itself comes first: a bound game's
    // arguments are all its own, so it takes no options.
    const char *exe = self_path(argv[0]);
    Trailer trailer;
    FILE *self = fopen(exe, "rb");
    if (self) {
        trailer = read_trailer(self);
        fclose(self);
    }
    RunOptions options;
    int done = parse_options(argc, argv, trailer.image_len != 0, &options);
    if (done >= 0) return done;
    apply_options(options);
    at_ryx_exit(finish_state_writes);
    dap_port = options.dap_port;
    if (dap_port) at_ryx_exit(debug_run_ended);
    // The game's arguments: its image's path, then what follows it.
    std::vector<char *> game_args{argv[0]};
    for (int i = options.first_arg; i < argc; i++) game_args.push_back(argv[i]);
    argc = int(game_args.size());
    game_args.push_back(nullptr);
    argv = game_args.data();
    // Environment and SDL.
    static char window_pos[] = "SDL_VIDEO_WINDOW_POS=center";
    putenv(window_pos);
    if (!init_display()) {
        // A display named but out of reach is told as such.
        const char *display = getenv("DISPLAY");
        char line[400];
        if (display && display[0])
            snprintf(line, sizeof line,
                     "No display to open a window on (cannot open display %.200s); "
                     "SDL_VIDEODRIVER=dummy runs a game without one.",
                     display);
        else
            snprintf(line, sizeof line,
                     "No display to open a window on (is DISPLAY set?); "
                     "SDL_VIDEODRIVER=dummy runs a game without one.");
        fatal("%s", line);
    }
    SDL_Init(0xFFFF);
    atexit(SDL_Quit);
    watch_for_quit();
    // A debugging file of older run-times.
    remove("DEBUGSRC.TXT");
    // The working directory, restored on every way out.
    if (!getcwd(ryxpath, sizeof ryxpath)) ryxpath[0] = 0;

    // Which image: the executable's own, or the first argument.
    const char *image_path;
    if (trailer.image_len != 0) {
        image_path = exe;
        // Started without arguments, a bound game runs in its "resources"
        // folder when it has one; without one, the change fails and it runs
        // in the current folder.
        if (argc < 2) (void)!chdir("resources");
    } else if (argc >= 2) {
        image_path = argv[1];
    } else {
        printf("%s\n", banner);
        printf("Error: Needs a RYX executable to load.\n");
        ryx_exit(error_status());
    }
    // Its line map, to say where an error came from.
    if (trailer.image_len == 0) set_line_map_for(image_path);
    // The game's folder: what its files and resources may reach from now on.
    if (options.files_anywhere) set_image_folder(image_path);
    if (!options.files_anywhere && set_game_folder(".", image_path)) {
        const char *home = getenv("HOME");
        char home_real[PATH_MAX];
        if (strcmp(game_folder, "/") == 0 ||
            (home && realpath(home, home_real) && strcmp(game_folder, home_real) == 0))
            fprintf(stderr, "ryx: the game's folder is %s: its files may reach all of it\n",
                    game_folder);
    }
    vga_an = 320;
    vga_al = 200;
    ireloj = 100.0 / 24;
    max_saltos = 0;

    // Open it.
    FILE *f = fopen(image_path, "rb");
    if (!f) unreadable(image_path, errno);
    struct stat st;
    bool folder = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode); // opens, reads nothing
    // Message texts, from the end of the executable.
    inicializa_textos(exe);
    // Where the image starts.
    long base = 0;
    if (trailer.image_len != 0) {
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        base = size - long(trailer.image_len) - long(trailer.data_len) - trailer_size;
        if (base < 0) base = 0;
        if (trailer.data_len != 0) {
            datastartpos = base + long(trailer.image_len);
            // A path too long for the system to open could not be held either.
            snprintf(exebin, sizeof exebin, "%s", exe);
        }
    }
    // Code byte, header, mem, inflation, flags.
    std::string message;
    long length = trailer.image_len != 0 ? long(trailer.image_len) : -1;
    ImageStatus status = load_image(f, base, &message, length);
    fclose(f);
    if (status != image_ok) {
        if (!message.empty()) printf("%s\n", message.c_str());
        fflush(stdout);
        if (folder)
            file_fault(image_path, "a directory");
        else if (image_damage[0])
            file_fault(image_path, "%s", image_damage);
        // An image whose code says so ends silently, as a normal end.
        ryx_exit(status == image_silent_end ? exit_status : error_status());
    }
    // A state to start from: refused, the run does not start.
    if (std::string why;
        !options.load_state.empty() && !read_state_file(options.load_state, &start_state, &why)) {
        fprintf(stderr, "ryx: %s\n", why.c_str());
        ryx_exit(status_usage);
    }
    // The program's arguments, into mem.
    copy_arguments(argc, argv);
    // Keyboard and joystick.
    kbdInit();
    init_joystick();

    // Run.
    interprete();
    ryx_exit(exit_status);
}

"""The player's own keys in a real window: save and restore into a chosen
slot (and a fresh run from that slot), the frame counter shown on the
window but not in a snapshot, half speed, and the pause when the window
loses the focus."""
import os
import re
import subprocess
import time

from images import colours
from test_input import COUNTER, FOREVER, GLOBALS, number, text
from test_scale import BACK, DOT, RED
from test_settings import TIMED_COUNTER
from xserver import display_or_skip


def counted(r):
    return map(int, re.search(r"frames (\d+) longest (\d+) timer (\d+)", r.out).groups())


def quit_with_q(x, game, win):
    x.focus(win)
    x.drive(game, [["keydown", "q"], ["sleep", "0.3"], ["keyup", "q"]])
    return game.finish()


def test_a_state_saved_into_a_slot_takes_the_game_back_and_starts_a_fresh_run(h):
    """Ctrl+Alt+2 chooses slot 2, Ctrl+Alt+S saves into it; 1.5 s later
    Ctrl+Alt+R takes the game back: fewer frames are counted than the run
    had time for, and its timers did not jump.  --load-state then starts a
    new run from that slot."""
    data = h.path("data")
    img = h.asm(TIMED_COUNTER, "counter")
    state = os.path.join(data, "ryx", "counter", "states", "slot2.state")
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", img], env={"XDG_DATA_HOME": data})
        win = x.window()
        shown = time.time()
        x.focus(win)
        time.sleep(1)
        x.keys("ctrl", "alt", "2", hold=0.1)
        x.keys("ctrl", "alt", "s", hold=0.1)
        x.wait_for("slot2.state", lambda: os.path.exists(state))
        saved_at = time.time()
        time.sleep(1.5)
        x.focus(win)
        x.keys("ctrl", "alt", "r", hold=0.1)
        back = time.time() - saved_at
        time.sleep(0.5)
        r = quit_with_q(x, game, win)
        ended = time.time()
    assert r.rc == 0, r
    frames, longest, timer = counted(r)
    assert longest < 50, f"the timers jumped {longest} hundredths"
    assert frames < (ended - shown - back + 0.5) * 24, (frames, ended - shown, back)
    # A fresh run from the slot goes on from the frames counted by then.
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", "--load-state", state, img])
        win = x.window()
        r2 = quit_with_q(x, game, win)
    assert r2.rc == 0, r2
    frames2, _, timer2 = counted(r2)
    assert frames2 >= 20 and timer2 >= 4 * frames2 - 10, (frames2, timer2)


def test_the_frame_counter_shows_on_the_window_but_not_in_a_snapshot(h):
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(DOT)])
        wid = x.window()
        x.wait_for("the dot", lambda: x.pixel(wid, 10, 20) == RED, timeout=30)
        corner = [(px, py) for px in range(2, 40, 2) for py in range(2, 10, 2)]
        assert all(x.pixel(wid, px, py) == BACK for px, py in corner)
        x.focus(wid)
        x.keys("ctrl", "alt", "c", hold=0.1)
        x.wait_for("the counter", lambda: any(x.pixel(wid, px, py) != BACK for px, py in corner))
        x.snapshot(h.path("SNAP0000.PCX"))
        assert any(x.pixel(wid, px, py) != BACK for px, py in corner), "still shown"
        assert colours(h.path("SNAP0000.PCX"), "60x12+0+0") == {BACK}
        x.focus(wid)
        x.keys("ctrl", "alt", "c", hold=0.1)
        x.wait_for("the counter gone", lambda: all(x.pixel(wid, px, py) == BACK
                                                   for px, py in corner))
        x.close_window(wid)
        assert game.finish().rc == 26


def test_half_speed_runs_fewer_frames_with_the_games_times_unchanged(h):
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(TIMED_COUNTER)])
        win = x.window()
        shown = time.time()
        x.focus(win)
        time.sleep(0.5)
        x.keys("ctrl", "alt", "v", hold=0.1)
        time.sleep(2)
        x.focus(win)
        x.keys("ctrl", "alt", "v", hold=0.1)
        r = quit_with_q(x, game, win)
        ended = time.time()
    assert r.rc == 0, r
    frames, longest, timer = counted(r)
    assert longest < 50, longest
    # Two seconds at 12 frames a second instead of 24.
    assert frames < (ended - shown - 0.5) * 24 - 12, (frames, ended - shown)
    # Half-speed frames step the timers by one period, not by the wall
    # clock's twice as long (a few hundredths are lost where the speed changes).
    assert timer <= 4.2 * frames + 20, (timer, frames)


def test_pause_unfocused_stops_the_game_while_another_window_has_the_focus(h):
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", "--pause-unfocused", h.asm(COUNTER)])
        win = x.window()
        shown = time.time()
        x.focus(win)
        other = x.start(h, ["--no-splash", h.asm(FOREVER, "other")])
        def second_window():
            found = subprocess.run(["xdotool", "search", "--name", "^RYXCORE$"], env=x.env(),
                                   capture_output=True, text=True).stdout.split()
            return [w for w in found if w != win and x.viewable(w)]
        x.wait_for("the second window", lambda: second_window())
        elsewhere = second_window()[0]
        time.sleep(0.5)
        # The other window opens over this one: the frames counted tell the pause.
        x.focus(elsewhere)
        started = time.time()
        time.sleep(2)
        away = time.time() - started
        x.close_window(elsewhere)
        other.finish()
        r = quit_with_q(x, game, win)
        ended = time.time()
    assert r.rc == 0, r
    frames = int(re.search(r"frames (\d+)", r.out).group(1))
    assert away > 2
    assert frames < (ended - shown - away + 1.0) * 24, (frames, ended - shown, away)


# Each frame notes whether S (code 31) is held; ends on Q saying the last.
S_HELD = (GLOBALS + """
.global held
program main
loop:
    FRAME
    PUSH held
    PUSH 31
    CALLB key
    STORE
    POP
    PUSH 16
    CALLB key
    JPF loop
""" + text("s held ") + number("sh", "    PUSHG held") + """
    PUSH out
    PUSH 0
    CALLB exit
end
""")


def test_a_restore_leaves_no_key_held_that_the_player_let_go(h):
    """The state is saved while Ctrl+Alt+S are held; once the restore's
    keys are let go the game sees S up, not stuck from the saved moment."""
    data = h.path("data")
    state = os.path.join(data, "ryx", "keys", "states", "slot1.state")
    with display_or_skip() as x:
        game = x.start(h, ["--no-splash", h.asm(S_HELD, "keys")], env={"XDG_DATA_HOME": data})
        win = x.window()
        x.focus(win)
        time.sleep(0.5)
        x.keys("ctrl", "alt", "s", hold=0.3)
        x.wait_for("slot1.state", lambda: os.path.exists(state))
        time.sleep(0.3)
        x.keys("ctrl", "alt", "r", hold=0.1)
        time.sleep(0.5)
        r = quit_with_q(x, game, win)
    assert r.rc == 0 and "s held 0" in r.out, r

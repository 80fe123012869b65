#!/usr/bin/env python3
"""The whole game run as a player runs it, where a run ends on its own, read from its window.

fatal: the ends a player can meet, in the modes the player can run the game in (in a window, full
screen, headless; software, the emulated device, OpenGL): a join port another program holds
(-server), a damaged text face, and the display going away once the game shows. Each run must end
with its code and say its message (on standard error, and on a display in the game's message box,
which the test reads from the screen and then clicks away), never by a signal or a memory fault.
The same ends once more with standard error a pipe whose reader has gone, as from a closed
terminal: the game must still end with its code, its settings written and its log's last line.
And the display's server killed inside the game's write to it, or inside the window library's start
once it has opened its connection (a library preloaded into the game does it), where a loaded machine
now and then kills it: the same lost display, never a signal. And the display lost in a battle, where
drawing the frames takes most of the game's time: the game must end within seconds, its settings
written. And the starts where the display cannot be what the game asks: a DISPLAY naming no server,
said and run as without a display, and the user's SDL setting that would show the game's windows
through a GL context of SDL's, with which the game still shows its picture and runs.

And a direct start into a mission that cannot be loaded (its description missing or cut short, its
world file missing, cut short or of another stamp, its terrain missing): the game says so and ends
with 2, as a game that cannot go on.

end-picture: a windowed mission whose script loses it at once; during the hold before the report the
window must show the whole end picture, on a small and on a large display; and, moved partly off the
display's left and top edges (in each mode), or off one of them, before the battle ends, the part of
the picture that belongs in the part of the window that shows.

Each run has a game folder copied from the demo set, a virtual display of its own (the server takes
a free number itself) and its own lock folder. Nothing waits on a clock of its own: every wait polls
what the run shows and ends as soon as it holds.

Usage: window_ends.py fatal <Quendril> <demo set> <work folder> <artefacts> <leak suppressions>
                      <DisplayDiesInAWrite library>
       window_ends.py end-picture <Quendril> <demo set> <work folder> <artefacts> <leak suppressions>
                      <QuadrantFileWriter> <WorldFileWriter> <fixtures folder>
"""

import concurrent.futures
import glob
import os
import shutil
import socket
import subprocess
import sys
import time

DEADLINE = 120.0
POLL = 0.25
SKIP = "WINDOW-ENDS-SKIPPED"
# The game's exit codes (app/WinMain.h) and its texts (the demo set's ErrorStrings.txt).
EXIT_INIT_FAILED, EXIT_FATAL, EXIT_DISPLAY_LOST = 1, 2, 3
NO_HOST = "Quendril: The game could not be hosted on its join port."
NO_MISSION = "The mission could not be started."
# A damaged face is named: no device chosen in the chooser would mend it.
NO_FACE = "Quendril: Quendril could not read its text face "
# The message box's face and text (platform/MessageBoxWindow.h).
BOX_FACE = (0xF0, 0xF0, 0xF0)
BOX_BUTTON_BOTTOM, BOX_BUTTON_HEIGHT = 14, 26

# A kind of run whose standard error is a pipe with no reader.
UNREAD = "-unread"
# How long a game may take to end once its display is gone: a frame or two on a loaded machine. A
# present that hung on the broken connection took tens of seconds.
LOST_END = 10.0
# The display's server killed by the preloaded library: the moment, and what the library then says.
KILLED_AT = {"display-killed-in-write": ("write", "killed inside a write"),
             "display-killed-in-start": ("open", "killed once its connection was opened")}

MODES = [("window", "software"), ("window", "emulated"), ("window", "opengl"),
         ("full screen", "software"), ("full screen", "emulated"), ("full screen", "opengl"),
         ("headless", "software"), ("headless", "emulated")]


class Failure(Exception):
    pass


def wait_for(what, condition, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(POLL)
    raise Failure("waited %d s for %s" % (deadline, what))


class Display:
    """A virtual display of its own: the server takes a free number and says which."""

    def __init__(self, size):
        self.width, self.height = (int(v) for v in size.split("x"))
        read, write = os.pipe()
        # -noreset: a server whose last client leaves resets itself, and a game that connects
        # meanwhile finds no display; the looks of xdotool come and go while the game starts. A
        # desktop's server always has clients.
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset", "-screen", "0",
                                        size + "x24"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as said:
            number = said.readline().strip()
        if not number:
            self.server.kill()
            raise Failure("the virtual display did not start")
        self.name = ":" + number.decode()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, timeout=60)

    def grab(self, part=None):
        """The screen, or a part of it (x, y, width, height) inside it: its width, height and
        pixels, three bytes each."""
        x, y, width, height = part if part is not None else (0, 0, self.width, self.height)
        pixels = self.run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8",
                          "rgb:-").stdout
        if len(pixels) != width * height * 3:
            return None
        return width, height, pixels

    def windows(self, ids=False):
        """The game's windows that show, bottom to top (its message box is above the game's own):
        (x, y, width, height), or with ids (id, (x, y, width, height))."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", "^Quendril$").stdout.split()
        places = []
        for window in found:
            shape = {}
            for line in self.run("xdotool", "getwindowgeometry", "--shell", window).stdout.decode().splitlines():
                key, _, value = line.partition("=")
                shape[key] = int(value) if value.lstrip("-").isdigit() else 0
            if shape.get("WIDTH", 0) > 0:
                place = (shape["X"], shape["Y"], shape["WIDTH"], shape["HEIGHT"])
                places.append((window.decode(), place) if ids else place)
        return places

    def stop(self):
        if self.server.poll() is None:
            self.server.kill()
        self.server.wait()


def shows_battle(screen):
    """Whether a grabbed screen shows the ridge's battle: a band of sky over a wide green ground (the
    loading screen before it is all light blue, with a thin green bar)."""
    if screen is None:
        return False
    pixels = screen[2]
    samples = range(0, len(pixels) - 2, 3 * 7)
    sky = sum(1 for i in samples if pixels[i + 2] > 200 and pixels[i + 2] > pixels[i] + 60)
    ground = sum(1 for i in samples if pixels[i + 1] > pixels[i] + 20 and pixels[i + 1] > pixels[i + 2] + 20)
    return sky > len(samples) // 50 and ground > len(samples) // 10


def region(screen, x, y, width, height):
    """Rows of pixels (bytes, three a pixel) of a part of a grabbed screen, cut to the screen."""
    screen_width, screen_height, pixels = screen
    rows = []
    for row in range(max(y, 0), min(y + height, screen_height)):
        start = (row * screen_width + max(x, 0)) * 3
        end = (row * screen_width + min(x + width, screen_width)) * 3
        rows.append(pixels[start:end])
    return rows


def save_picture(screen, path):
    width, height, pixels = screen
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "rgb:-", path], input=pixels,
                   check=False, timeout=60)


class Run:
    """One game in a folder of its own, started with a mode's settings and words."""

    def __init__(self, args, name, mode, words, display=None, environment=None):
        self.args = args
        self.name = name
        self.folder = os.path.join(args.work, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.copytree(args.demo, self.folder, symlinks=True)
        for kept in ("Quendril.ini", "Debug.txt", "save"):
            shutil.rmtree(os.path.join(self.folder, kept), ignore_errors=True)
            if os.path.exists(os.path.join(self.folder, kept)):
                os.remove(os.path.join(self.folder, kept))
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime)
        os.chmod(runtime, 0o700)
        self.settings = {"UseHardware": "0" if mode[1] == "software" else "1", "UsePrimaryDisplay": "1"}
        self.mode = mode
        self.words = (["window"] if mode[0] == "window" else []) + words
        self.env = dict(display.env if display is not None else os.environ)
        self.env.update({"XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": runtime, "SDL_AUDIODRIVER": "dummy",
                         "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % args.suppressions})
        self.env.pop("QUENDRIL_HEADLESS_FRAMES", None)
        self.env.pop("QUENDRIL_3D_DEVICE", None)
        if mode[1] == "emulated":
            self.env["QUENDRIL_3D_DEVICE"] = "emulated"
        if mode[0] == "headless":
            self.env["QUENDRIL_HEADLESS"] = "1"
            self.env.pop("DISPLAY", None)
        else:
            self.env.pop("QUENDRIL_HEADLESS", None)
        self.env.update(environment or {})
        self.process = None
        # Standard error a pipe whose reader has gone: what the game says there is lost.
        self.unread = False

    def start(self):
        with open(os.path.join(self.folder, "Quendril.ini"), "w") as settings:
            settings.write("[Quendril]\n" + "".join("%s=%s\n" % item for item in self.settings.items()))
        self.errors = open(os.path.join(self.folder, "stderr.txt"), "wb")
        if self.unread:
            reader, writer = os.pipe()
            os.close(reader)
            try:
                self.process = subprocess.Popen([self.args.game] + self.words, cwd=self.folder, env=self.env,
                                                stdout=subprocess.DEVNULL, stderr=writer)
            finally:
                os.close(writer)
        else:
            self.process = subprocess.Popen([self.args.game] + self.words, cwd=self.folder, env=self.env,
                                            stdout=subprocess.DEVNULL, stderr=self.errors)

    def said(self):
        with open(os.path.join(self.folder, "stderr.txt"), "rb") as said:
            return said.read().decode("latin-1")

    def log(self):
        path = os.path.join(self.folder, "Debug.txt")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as log:
            return log.read().decode("latin-1")

    def ended(self):
        return self.process.poll() is not None

    def finish(self):
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            threads = []
            for task in glob.glob("/proc/%d/task/*" % self.process.pid):
                try:
                    with open(task + "/comm") as comm, open(task + "/wchan") as wchan, open(task + "/stat") as stat:
                        threads.append("%s %s %s" % (comm.read().strip(), wchan.read().strip(), stat.read().split()[2]))
                except OSError:
                    pass
            raise Failure(self.report("did not end; its threads (name, wait, state): %s" % threads))
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.errors.close()

    def report(self, text):
        return "%s: %s\nstandard error:\n%s\nDebug.txt ends:\n%s" % (self.name, text, self.said()[-3000:],
                                                                    self.log()[-2000:])


def expect_end(run, code, message):
    result = run.finish()
    if result != code:
        raise Failure(run.report("ended with %d, not %d" % (result, code)))
    if run.unread:
        # Nothing said can be read: the settings the game wrote show that it ended in order.
        with open(os.path.join(run.folder, "Quendril.ini")) as settings:
            if len(settings.read().splitlines()) <= len(run.settings) + 1:
                raise Failure(run.report("did not write its settings"))
        return
    for fault in ("AddressSanitizer", "LeakSanitizer", "runtime error"):
        if fault in run.said():
            raise Failure(run.report("reported " + fault))
    if message not in run.said():
        raise Failure(run.report("did not say \"%s\"" % message))


def read_box(run, display, picture, logged):
    """Waits for the message box over the game (once the log has the line written before it),
    checks that it shows text, keeps its picture and presses its OK button as a player does."""

    def said():
        if run.ended():
            raise Failure(run.report("ended before its message box showed"))
        return logged in run.log()

    wait_for(run.name + "'s log line \"%s\"" % logged, said)

    def box():
        if run.ended():
            raise Failure(run.report("ended before its message box showed"))
        places = display.windows()
        screen = display.grab() if places else None
        if screen is None:
            return None
        # The box is the top window, with the box's face above its button and dark text on it.
        x, y, width, height = places[-1]
        if len(places) < 2:
            return None
        rows = region(screen, x, y, width, height - BOX_BUTTON_BOTTOM - BOX_BUTTON_HEIGHT)
        face = sum(row.count(bytes(BOX_FACE)) for row in rows)
        dark = sum(1 for row in rows for i in range(0, len(row), 3) if max(row[i:i + 3]) < 64)
        return (screen, (x, y, width, height)) if face > width * 20 and dark > 60 else None

    screen, (x, y, width, height) = wait_for(run.name + "'s message box with its text", box)
    save_picture(screen, picture)
    display.run("xdotool", "mousemove", str(x + width // 2),
                str(y + height - BOX_BUTTON_BOTTOM - BOX_BUTTON_HEIGHT // 2), "click", "1")


def damaged_faces(work):
    """Liberation's faces cut short: the game's text face cannot be read."""
    folder = os.path.join(work, "damaged-faces")
    os.makedirs(folder, exist_ok=True)
    listed = subprocess.run(["fc-list", "--format", "%{file}\n", "Liberation Sans"], capture_output=True,
                            check=False).stdout.decode().split()
    for path in listed:
        with open(path, "rb") as face, open(os.path.join(folder, os.path.basename(path)), "wb") as cut:
            cut.write(face.read(2000))
    return folder


# The ways a mission's files can keep it from loading, each done to the ridge's files of a run's folder.
MISSION_DAMAGES = ("index-missing", "index-cut", "world-missing", "world-cut", "world-stamp", "terrain-missing")


def damage_mission(folder, damage):
    index = os.path.join(folder, "Scenarios", "ridge.IDX")
    world = os.path.join(folder, "Scenarios", "ridge.KAZ")
    if damage == "index-missing":
        os.remove(index)
    elif damage == "index-cut":
        os.truncate(index, 5)
    elif damage == "world-missing":
        os.remove(world)
    elif damage == "world-cut":
        # The header and its stamp whole, the objects cut short.
        os.truncate(world, 1200)
    elif damage == "world-stamp":
        with open(world, "r+b") as opened:
            opened.seek(8)
            stamp = int.from_bytes(opened.read(4), "little")
            opened.seek(8)
            opened.write((stamp + 1).to_bytes(4, "little"))
    elif damage == "terrain-missing":
        os.remove(os.path.join(folder, "terrain", "ridge.tgf"))
    else:
        raise Failure("no damage " + damage)


def fatal_case(args, kind, mode, faces):
    name = "%s-%s-%s" % (kind, mode[0].replace(" ", "-"), mode[1])
    unread = kind.endswith(UNREAD)
    kind = kind[:-len(UNREAD)] if unread else kind
    display = Display("1024x768") if mode[0] != "headless" else None
    try:
        if kind == "taken-port":
            holder = socket.socket()
            holder.bind(("0.0.0.0", 0))
            holder.listen(1)
            run = Run(args, name, mode, ["-server"], display)
            run.settings["JoinPort"] = str(holder.getsockname()[1])
            code, message, logged = EXIT_FATAL, NO_HOST, "Fatal: "
        elif kind.startswith("mission-"):
            holder = None
            run = Run(args, name, mode, ["-gogogo", "kazfile=ridge.KAZ"], display)
            damage_mission(run.folder, kind[len("mission-"):])
            code, message, logged = EXIT_FATAL, "Quendril: " + NO_MISSION, "Fatal: "
        elif kind == "damaged-face":
            holder = None
            run = Run(args, name, mode, [], display, {"QUENDRIL_FONT_DIR": faces})
            code, message, logged = EXIT_INIT_FAILED, NO_FACE + os.path.join(faces, "LiberationSans-Regular.ttf"), \
                "Display::Initialize() failed."
        else:
            holder = None
            environment = None
            if kind in KILLED_AT:
                # The sanitizers' library is then not the first one loaded, which they accept.
                environment = {"LD_PRELOAD": args.preload,
                               "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0",
                               "QUENDRIL_TEST_DISPLAY_SERVER": os.path.join(args.work, name + ".server"),
                               "QUENDRIL_TEST_DISPLAY_DIES_AT": KILLED_AT[kind][0]}
            words = ["-gogogo", "kazfile=ridge.KAZ"] if kind == "display-lost-in-battle" else []
            run = Run(args, name, mode, words, display, environment)
            code, message, logged = EXIT_DISPLAY_LOST, "was lost: ending", None
        run.unread = unread
        try:
            if kind == "display-killed-in-start":
                # The server goes as soon as the window library has opened it, in its start.
                name_server(run, display)
            run.start()
            if kind == "display-killed-in-start":
                expect_end(run, code, message)
                if KILLED_AT[kind][1] not in run.said():
                    raise Failure(run.report("the display was not killed in the window library's start"))
                if not run.log().rstrip().splitlines()[-1].endswith("was lost: the game ends here"):
                    raise Failure(run.report("the log does not end with the lost display"))
            elif kind in ("display-lost", "display-killed-in-write", "display-lost-in-battle"):
                # Once the game shows more than one colour its loop runs (in a battle, once it shows
                # the battle): the server then goes.
                def drawn():
                    if run.ended():
                        raise Failure(run.report("ended before its display went"))
                    screen = display.grab()
                    if kind == "display-lost-in-battle":
                        return shows_battle(screen)
                    return screen is not None and len(set(screen[2][::997])) > 1
                wait_for(name + "'s picture", drawn)
                lost = time.monotonic()
                if kind != "display-killed-in-write":
                    display.stop()
                else:
                    name_server(run, display)
                    wait_for(name + "'s write that kills the display", lambda: display.server.poll() is not None)
                expect_end(run, code, message)
                if kind == "display-lost-in-battle":
                    took = time.monotonic() - lost
                    if took > LOST_END:
                        raise Failure(run.report("ended %.1f s after its display went" % took))
                    with open(os.path.join(run.folder, "Quendril.ini")) as settings:
                        if len(settings.read().splitlines()) <= len(run.settings) + 1:
                            raise Failure(run.report("did not write its settings"))
                if kind in KILLED_AT and KILLED_AT[kind][1] not in run.said():
                    raise Failure(run.report("no write of the game met the killed display"))
                if not run.log().rstrip().splitlines()[-1].endswith("was lost: the game ends here"):
                    raise Failure(run.report("the log does not end with the lost display"))
            else:
                if display is not None:
                    read_box(run, display, os.path.join(args.artefacts, "Box-%s.png" % name), logged)
                expect_end(run, code, message)
                # The message's closing full stop gives way to the rest of the line.
                said = message[len("Quendril: "):] if message.startswith("Quendril: ") else message
                said = said[:-1] if said.endswith(".") else said
                if logged == "Fatal: " and not run.log().rstrip().endswith(said + ": the game ends here"):
                    raise Failure(run.report("the log does not end with the fatal error"))
        finally:
            if run.process is not None and run.process.poll() is None:
                run.process.kill()
                run.process.wait()
            if holder is not None:
                holder.close()
    finally:
        if display is not None:
            display.stop()
    return name


def name_server(run, display):
    """Tells the library preloaded into the game which server to kill."""
    server = run.env["QUENDRIL_TEST_DISPLAY_SERVER"]
    with open(server + ".new", "w") as named:
        named.write(str(display.server.pid))
    os.rename(server + ".new", server)


def unserved_display():
    """A display name no server answers: a closed session's."""
    for number in range(4000 + os.getpid() % 1000, 6000):
        if not any(os.path.exists(path % number) for path in ("/tmp/.X11-unix/X%d", "/tmp/.X%d-lock")):
            return ":%d" % number
    raise Failure("no free display number")


def display_start_case(args, kind, mode):
    """The game started where its display cannot be what it asks for: a DISPLAY that names no server
    (it says so and runs as without a display, here for a few frames), or the user's setting that has
    SDL show windows through a GL context of its own (the game keeps its own way and runs)."""
    name = "%s-%s-%s" % (kind, mode[0].replace(" ", "-"), mode[1])
    display = None
    run = None
    try:
        if kind == "no-server":
            run = Run(args, name, mode, [], None, {"DISPLAY": unserved_display(), "QUENDRIL_HEADLESS_FRAMES": "20"})
            run.env.pop("WAYLAND_DISPLAY", None)
            run.start()
            expect_end(run, 0, "The display %s cannot be opened: running headless" % run.env["DISPLAY"])
        else:
            display = Display("1024x768")
            run = Run(args, name, mode, [], display, {"SDL_FRAMEBUFFER_ACCELERATION": "1"})
            run.start()

            def drawn():
                if run.ended():
                    raise Failure(run.report("ended before it showed its picture"))
                screen = display.grab()
                return screen is not None and len(set(screen[2][::997])) > 1

            wait_for(name + "'s picture", drawn)
            # A termination request quits as the menu's Exit does.
            run.process.terminate()
            expect_end(run, 0, "")
    finally:
        if run is not None and run.process is not None and run.process.poll() is None:
            run.process.kill()
            run.process.wait()
            run.errors.close()
        if display is not None:
            display.stop()
    return name


# Where a window is moved before its battle ends: a share of its width off the display's left edge,
# of its height off the top edge, or both; None leaves it at its first place.
PLACES = {"left": (-0.4, 0.1), "top": (0.1, -0.4), "both": (-0.4, -0.4)}


def end_picture_case(args, mode, size, expected, place=None):
    name = "end-picture-%s-%s" % (mode[1], size) + ("-off-" + place if place else "")
    display = Display(size)
    run = None
    try:
        run = Run(args, name, mode, ["-gogogo", "kazfile=scripted.kaz"], display)
        shutil.copy(os.path.join(args.work, "tiny.tgf"), os.path.join(run.folder, "terrain"))
        shutil.copy(os.path.join(args.work, "scripted.kaz"), os.path.join(run.folder, "Scenarios"))
        run.start()
        width, height, picture = expected
        moved = None
        if place:
            # Moved once the battle runs (its script has lost it; the hold comes 4.5 s later), as a
            # player drags it: the game reads its place between frames.
            def running():
                if run.ended():
                    raise Failure(run.report("ended before its battle ran"))
                found = display.windows(ids=True)
                return found[0] if len(found) == 1 and "the timer expired" in run.log() else None

            window, (_, _, window_width, window_height) = wait_for(name + "'s battle", running)
            share_x, share_y = PLACES[place]
            moved = (int(share_x * window_width) if share_x < 0 else int(share_x * display.width),
                     int(share_y * window_height) if share_y < 0 else int(share_y * display.height))
            display.run("xdotool", "windowmove", window, str(moved[0]), str(moved[1]))

        def held():
            # The script lost the battle, and the display was made again for the shell: the hold.
            if run.ended():
                raise Failure(run.report("ended before its battle was lost"))
            log = run.log()
            lost = log.find("the timer expired")
            return lost >= 0 and log.find("in a window", lost) >= 0

        wait_for(name + "'s lost battle", held)

        def whole():
            if run.ended():
                raise Failure(run.report("ended before its window showed the end picture"))
            places = display.windows()
            if len(places) != 1 or places[0][2:] != (width, height):
                return None
            x, y = places[0][:2]
            if moved is None and (x < 0 or y < 0 or x + width > display.width or y + height > display.height):
                raise Failure(run.report("its window is not inside the display"))
            if moved is not None and (x, y) != moved:
                raise Failure(run.report("its window is at %s, not where it was moved, %s" % ((x, y), moved)))
            # The part of the window on the display, and where that part starts in the picture.
            left, top = max(x, 0), max(y, 0)
            shown_width, shown_height = min(x + width, display.width) - left, min(y + height, display.height) - top
            screen = display.grab((left, top, shown_width, shown_height))
            if screen is None:
                return None
            rows = region(screen, 0, 0, shown_width, shown_height)
            if len(rows) != shown_height:
                return None
            # The picture in the display's 16-bit pixels: each channel within a step of 8, or 4 for
            # green, and a few more for the rounding.
            close = 0
            for r, row in enumerate(rows):
                start = ((top - y + r) * width + left - x) * 3
                want = picture[start:start + shown_width * 3]
                close += sum(1 for i in range(0, len(row), 48) if all(abs(row[i + c] - want[i + c]) <= 12
                                                                        for c in range(3)))
            return screen if close >= 0.97 * shown_height * ((shown_width + 15) // 16) else None

        screen = wait_for(name + ": the " + ("whole " if moved is None else "shown part of the ") +
                          "end picture in the window", whole)
        save_picture(screen, os.path.join(args.artefacts, "EndPicture-%s-%s%s.png" %
                                          (mode[1], size, "-off-" + place if place else "")))
    finally:
        if run is not None and run.process is not None and run.process.poll() is None:
            run.process.kill()
            run.process.wait()
            run.errors.close()
        display.stop()
    return name


class Arguments:
    pass


def main():
    if len(sys.argv) < 7 or sys.argv[1] not in ("fatal", "end-picture"):
        print(__doc__)
        return 2
    args = Arguments()
    args.game, args.demo, args.work, args.artefacts, args.suppressions = (os.path.abspath(a) for a in sys.argv[2:7])
    args.preload = os.path.abspath(sys.argv[7]) if sys.argv[1] == "fatal" and len(sys.argv) > 7 else None
    for tool in ("Xvfb", "xdotool", "import", "convert", "identify", "fc-list"):
        if shutil.which(tool) is None:
            print("%s: %s is missing (Debian packages xvfb, xdotool, imagemagick, fontconfig)"
                  % (SKIP, tool))
            return 0
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.makedirs(args.artefacts, exist_ok=True)
    cases = []
    if sys.argv[1] == "fatal":
        faces = damaged_faces(args.work)
        # Start-up fails at the same step in every mode: each kind of display and each device once.
        # A display lost full screen is QuendrilDisplayLoss's; in a battle (first: it takes longest),
        # where OpenGL shows the window's frames from the card.
        kinds = [("display-lost-in-battle", [("window", "opengl")]),
                 ("taken-port", MODES),
                 ("damaged-face", [("window", "software"), ("full screen", "opengl"), ("headless", "emulated")]),
                 ("display-lost", [m for m in MODES if m[0] == "window"]),
                 # Standard error unread: once where nothing shows, once over a window; a display
                 # lost full screen and in a window.
                 ("taken-port" + UNREAD, [("headless", "software"), ("window", "opengl")]),
                 ("display-lost" + UNREAD, [("full screen", "opengl"), ("window", "software")]),
                 ("display-killed-in-write", [("full screen", "opengl"), ("full screen", "software"),
                                              ("window", "emulated")]),
                 ("display-killed-in-start", [("full screen", "opengl"), ("window", "software"),
                                              ("window", "emulated")])]
        # A mission that cannot be loaded: each way headless, and its box read over the loading
        # screen in a window and full screen (the box itself is read in every mode above).
        kinds += [("mission-" + damage, [("headless", "software")]) for damage in MISSION_DAMAGES]
        kinds += [("mission-world-stamp", [("window", "opengl"), ("full screen", "emulated")])]
        for kind, modes in kinds:
            cases.extend((fatal_case, (args, kind, mode, faces)) for mode in modes)
        # A display that cannot be opened, and the user's setting of SDL's that would have it show
        # the game's windows through a GL context of its own, in each mode a display can have.
        for kind in ("no-server", "accelerated-by-user"):
            cases.extend((display_start_case, (args, kind, mode)) for mode in MODES if mode[0] != "headless")
        only = os.environ.get("WINDOW_ENDS_ONLY")
        if only:
            cases = [case for case in cases if only in "%s-%s-%s" % (case[1][1], *case[1][2])]
    else:
        quadrant_writer, world_writer, fixtures = sys.argv[7:10]
        subprocess.run([quadrant_writer, os.path.join(args.work, "tiny.tgf")], check=True, timeout=120)
        subprocess.run([world_writer, os.path.join(fixtures, "scripts", "scripted_world.txt"),
                        os.path.join(args.work, "scripted.kaz"), os.path.join(fixtures, "scripts", "timer_defeat.txt")],
                       check=True, timeout=120)
        # The picture a lost battle ends on.
        end = glob.glob(os.path.join(args.demo, "Bitmaps", "Shell", "demoend2.BMP"))[0]
        described = subprocess.run(["identify", "-format", "%w %h", end], capture_output=True, check=True)
        width, height = (int(v) for v in described.stdout.split())
        pixels = subprocess.run(["convert", end, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        expected = (width, height, pixels)
        # Each display mode, and the window on a display that it fills most and on one where the
        # picture at the display's corner would miss the window.
        # Partly off both edges in each mode; the left edge alone and the top edge alone once each
        # (the cut itself is the same in every mode, its unit test takes each edge apart).
        for mode, size, places in ((("window", "software"), "1920x1080", ("both", "left")),
                                   (("window", "emulated"), "1024x768", ("both", "top")),
                                   (("window", "opengl"), "1920x1080", ("both",))):
            cases.append((end_picture_case, (args, mode, size, expected)))
            cases.extend((end_picture_case, (args, mode, "1024x768", expected, place)) for place in places)
        only = os.environ.get("WINDOW_ENDS_ONLY")
        if only:
            cases = [case for case in cases
                     if only in "%s-%s-%s" % (case[1][1][1], case[1][2], case[1][4] if len(case[1]) > 4 else "")]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        futures = [pool.submit(function, *arguments) for function, arguments in cases]
        for future in futures:
            try:
                print("passed:", future.result(), flush=True)
            except Failure as failure:
                failures.append(str(failure))
            except (OSError, subprocess.SubprocessError) as error:
                failures.append(repr(error))
    for failure in failures:
        print("FAILED:", failure, flush=True)
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

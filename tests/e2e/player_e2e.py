#!/usr/bin/env python3
"""End-to-end cases of the player: the real `zolta` on an X server of its own
(Xvfb), the fixture service on loopback, xdotool for input, ImageMagick's
import for screenshots, Xlib's XGetImage for pixels, the logs for what happened.

  player_e2e.py --player PATH [--artifacts DIR] CASE

Each case runs in a fresh temporary working directory whose ./resources are
the tree's, with a conf naming the case's service. Screenshots go to
--artifacts (default: the working directory's shots/). Exit 0 passed,
1 failed.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "service"))
import zolta_service  # noqa: E402

CAPTION = "Code on Zolta"


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def wait_until(condition, seconds, what, fail=True):
    """The condition's first true value within `seconds`; past them a failure
    (or, with fail=False, its last value)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    value = condition()
    if not value and fail:
        raise Failure("timed out after %gs waiting for %s" % (seconds, what))
    return value


def print_stacks(pid):
    """The threads' call stacks of a process that is still running, where a
    debugger is at hand: what a stuck player was doing."""
    if not shutil.which("gdb"):
        return
    try:
        stacks = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 16"],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60).stdout
    except subprocess.TimeoutExpired:
        return
    print("call stacks of pid %d:\n%s" % (pid, "\n".join(line for line in stacks.splitlines()
                                                         if line.startswith(("Thread", "#")))))


def end_process(process, seconds, what=None):
    """Its exit status once it has ended within `seconds`; past them it is
    killed, and a failure when `what` names it (else None)."""
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        if what:
            print_stacks(process.pid)
        process.kill()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            pass
        if what:
            raise Failure("%s did not end within %gs" % (what, seconds))
        return None


def read_line(stream, seconds, what):
    """One line of a pipe, waited for at most `seconds`."""
    deadline = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
        check(ready, "timed out after %gs waiting for %s" % (seconds, what))
        byte = os.read(stream.fileno(), 1)
        if not byte:
            break
        line += byte
    return line.decode(errors="replace")


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class X_server:
    """A private Xvfb: its own focus, pointer and screen."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            try:
                number = read_line(pipe, 30, "Xvfb's display number")
            except Failure:
                end_process(self.process, 0)
                raise
        check(number.strip(), "Xvfb did not start")
        self.display = ":" + number.strip()

    def stop(self):
        self.process.terminate()
        # A server stuck in its shutdown would hold the case to the test
        # runner's own timeout.
        end_process(self.process, 10)


class X_image(ctypes.Structure):
    """The head of Xlib's XImage, as far as it is read."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class X_client_message(ctypes.Structure):
    """Xlib's XClientMessageEvent, padded to the size of an XEvent."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class X_pixels:
    """The pixels of a window through one connection of our own: a look at
    the screen without starting a process. X errors are counted, not fatal."""

    def __init__(self, display):
        x = self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(X_image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(X_image)]
        out = [ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)] + \
            [ctypes.POINTER(ctypes.c_uint)] * 4
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + out
        self.errors = 0

        def count(display, event):
            self.errors += 1
            return 0
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(count)
        x.XSetErrorHandler(self.handler)
        self.display = x.XOpenDisplay(display.encode())
        check(self.display, "no connection to " + display)

    def size(self, window):
        root, left, top = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x.XGetGeometry(self.display, int(window), root, left, top, width, height, border, depth):
            return None
        return width.value, height.value

    def rgb(self, window):
        """The window's RGB bytes and its width; None when it cannot be read."""
        size = self.size(window)
        image = self.x.XGetImage(self.display, int(window), 0, 0, size[0], size[1], 0xFFFFFFFF, 2) if size else None
        if not image:
            return None
        head = image.contents
        try:
            if head.bits_per_pixel != 32 or head.byte_order != 0:
                raise Failure("a screen of %d bits per pixel, byte order %d" % (head.bits_per_pixel, head.byte_order))
            width, height, line = head.width, head.height, head.bytes_per_line
            data = ctypes.string_at(head.data, line * height)
        finally:
            self.x.XDestroyImage(image)
        if line != width * 4:
            data = b"".join(data[y * line:y * line + width * 4] for y in range(height))
        # Blue, green, red, pad in memory.
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        return bytes(rgb), width

    def close(self):
        self.x.XCloseDisplay(self.display)

    def send_delete(self, window):
        """WM_DELETE_WINDOW, as a window manager's close button sends it."""
        x = self.x
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        event = X_client_message(type=33, send_event=1, display=self.display, window=int(window),
                                 message_type=x.XInternAtom(self.display, b"WM_PROTOCOLS", 0), format=32)
        event.data[0] = x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        check(x.XSendEvent(self.display, int(window), 0, 0, ctypes.byref(event)), "XSendEvent failed")
        x.XFlush(self.display)


class Case:
    def __init__(self, name, player_path, artifacts):
        self.name = name
        self.player_path = player_path
        self.work = tempfile.mkdtemp(prefix="zlt_e2e_")
        self.artifacts = artifacts or os.path.join(self.work, "shots")
        os.makedirs(self.artifacts, exist_ok=True)
        self.x = X_server()
        self.env = dict(os.environ, DISPLAY=self.x.display)
        self.service = None
        self.process = None
        self.window_id = None
        self.x_connection = None
        self.resources = os.path.join(self.work, "resources")
        os.makedirs(self.resources)
        self.seen = 0
        for part in ("shaders", "zolta_mruby", "system", "text"):
            os.symlink(os.path.join(ROOT, "resources", part), os.path.join(self.resources, part))

    # ---- the service ----

    def start_service(self, tree=None):
        """The sample service on a copy of its tree (a case may add projects)."""
        self.tree = os.path.join(self.work, "service")
        shutil.copytree(tree or os.path.join(ROOT, "service", "sample"), self.tree)
        self.service = zolta_service.Service(self.tree).start()
        self.write_conf(self.service.base)
        return self.service

    def write_conf(self, base_url, limits=None):
        """The conf naming the service; `limits` (a dict) its "limits" object."""
        os.makedirs(os.path.join(self.resources, "conf"), exist_ok=True)
        conf = {"base_url": base_url, "allowed_hosts": []}
        if limits is not None:
            conf["limits"] = limits
        with open(os.path.join(self.resources, "conf", "conf.json"), "w") as f:
            f.write(json.dumps(conf) + "\n")

    def serve(self, path, text):
        full = os.path.join(self.tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    # ---- the player ----

    def start_player(self, *args, env=None, keep_logs=False, preexec_fn=None):
        """keep_logs: the logs the case laid out stay for the player's rotation."""
        # A log of an earlier start would answer the next wait at once.
        for path in ("Log.txt", os.path.join("log", "log.txt"), os.path.join("log", "log_user_0.txt")):
            if not keep_logs and os.path.exists(os.path.join(self.work, path)):
                os.remove(os.path.join(self.work, path))
        self.seen = 0
        self.window_id = None
        with open(os.path.join(self.work, "player_output.txt"), "ab") as output:
            self.process = subprocess.Popen([self.player_path] + list(args), cwd=self.work, env=env or self.env,
                                            stdout=output, stderr=subprocess.STDOUT, preexec_fn=preexec_fn)
        return self.process

    def stop_player(self, sig=signal.SIGTERM, seconds=5):
        """Its exit status; a failure when it does not end in time."""
        self.process.send_signal(sig)
        return end_process(self.process, seconds, "the player, after signal %d," % sig)

    def log(self):
        return read(os.path.join(self.work, "Log.txt"))

    def user_log(self):
        return read(os.path.join(self.work, "log", "log_user_0.txt"))

    def output(self):
        """What the player wrote to its standard output and error."""
        return read(os.path.join(self.work, "player_output.txt"))

    def wait_log(self, text, seconds=30):
        return wait_until(lambda: text in self.log(), seconds, repr(text) + " in Log.txt")

    def subscene_changes(self):
        return self.log().count("Game_basic_root_scene post_change_subscene() start")

    # ---- the start menu, through its lines in the log ----
    # The menu logs each screen it has drawn ("start_menu screen <name>") and,
    # before it, each button with its rectangle; Log.txt has every line at once.

    def menu_lines(self):
        return re.findall(r"^Info : User log: start_menu (.*)$", self.log(), re.M)

    def mark(self):
        """Later waits look only at menu lines logged after this."""
        self.seen = len(self.menu_lines())

    def wait_menu(self, pattern, seconds=30):
        """The first match of the pattern among the menu lines after the mark;
        the mark moves past it."""
        def found():
            lines = self.menu_lines()
            for at in range(self.seen, len(lines)):
                match = re.fullmatch(pattern, lines[at])
                if match:
                    self.seen = at + 1
                    return match
            return None
        return wait_until(found, seconds, "start_menu " + pattern)

    def wait_screen(self, name, seconds=30):
        """Waits for the screen, then for the frames that draw it: two
        captures a moment apart that are the same."""
        match = self.wait_menu("screen " + name, seconds)
        # A quarter of a second holds several frames even on a loaded machine.
        deadline = time.monotonic() + 10
        last = self.pixels()[0]
        while True:
            time.sleep(0.25)
            raw = self.pixels()[0]
            if raw == last:
                return match
            check(time.monotonic() < deadline, "the screen %s drawn: it did not settle in 10s" % name)
            last = raw

    def button(self, name):
        """The rectangle of the button on the screen waited for last."""
        lines = self.menu_lines()[:self.seen]
        # Lines logged since (a dialog's) come after the screen's own.
        while lines and not lines[-1].startswith("screen "):
            lines = lines[:-1]
        lines = lines[:-1]
        for line in reversed(lines):
            if line.startswith("screen "):
                break
            match = re.fullmatch(r"button %s (\d+) (\d+) (\d+) (\d+)" % re.escape(name), line)
            if match:
                return tuple(int(v) for v in match.groups())
        raise Failure("no button %s on the screen shown" % name)

    def click_button(self, name):
        left, top, width, height = self.button(name)
        self.mark()
        self.click(left + width // 2, top + height // 2)

    def window(self, seconds=20):
        """The player's window, found once per start: each search is a process."""
        if self.window_id is None:
            def find():
                out = subprocess.run(["xdotool", "search", "--name", "^" + CAPTION + "$"], env=self.env,
                                     capture_output=True, text=True).stdout.split()
                return out[0] if out else None
            self.window_id = wait_until(find, seconds, "the player's window")
        return self.window_id

    def window_size(self):
        return self.x_pixels().size(self.window())

    def x_pixels(self):
        if self.x_connection is None:
            self.x_connection = X_pixels(self.x.display)
        return self.x_connection

    def close_window(self):
        self.x_pixels().send_delete(self.window())

    def screenshot(self, label):
        path = os.path.join(self.artifacts, "%s_%s.png" % (self.name, label))
        subprocess.run(["import", "-window", self.window(), path], env=self.env, check=True)
        return path

    def pixels(self):
        """The window's RGB bytes and its width; a window made anew since it was found is found again."""
        got = self.x_pixels().rgb(self.window())
        if got is None:
            self.window_id = None
            got = self.x_pixels().rgb(self.window())
        check(got is not None, "the window cannot be read")
        return got

    def pixel(self, x, y):
        raw, width = self.pixels()
        at = (y * width + x) * 3
        return tuple(raw[at:at + 3])

    def bright_in(self, left, top, w, h, raw=None):
        """How many pixels of the rectangle are bright (text)."""
        raw, width = raw or self.pixels()
        count = 0
        for y in range(top, top + h):
            for x in range(left, left + w):
                at = (y * width + x) * 3
                if sum(raw[at:at + 3]) > 300:
                    count += 1
        return count

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", self.window(), str(x), str(y), "click", "1"],
                       env=self.env, check=True)

    def dialog_panels(self):
        """The text-input dialog's panels that are mapped."""
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^text input layer$"], env=self.env,
                             capture_output=True, text=True).stdout.split()
        return frozenset(out)

    def wait_dialog(self):
        """Waits for a dialog that opened since the last one waited for."""
        last = getattr(self, "last_dialog", frozenset())
        self.last_dialog = wait_until(lambda: (lambda p: p if len(p) >= 4 and not p & last else None)(
            self.dialog_panels()), 10, "a new text-input dialog")

    def type_into_dialog(self, text):
        self.wait_dialog()
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)

    def cancel_dialog(self):
        """A click on the Cancel button of the dialog shown (the right half of its button row)."""
        self.wait_dialog()
        self.click(600, 73)

    def close_dialog(self, key="Return"):
        subprocess.run(["xdotool", "key", key], env=self.env, check=True)

    def no_change_for(self, seconds):
        before = self.subscene_changes()
        time.sleep(seconds)
        check(self.subscene_changes() == before,
              "the sub-scene changed %d times in %gs" % (self.subscene_changes() - before, seconds))

    def files_holding(self, text):
        """The files below the working directory that hold `text`, but for the fixture service's tree."""
        found = []
        for folder, folders, names in os.walk(self.work):
            if folder == self.work and "service" in folders:
                folders.remove("service")
            for name in names:
                path = os.path.join(folder, name)
                if not os.path.islink(path) and text.encode() in open(path, "rb").read():
                    found.append(os.path.relpath(path, self.work))
        return found

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            end_process(self.process, 10)
        if self.service is not None:
            self.service.stop()
        if self.x_connection is not None:
            self.x_connection.close()
        self.x.stop()
        if os.environ.get("ZLT_KEEP_TEST_DIR") is None:
            shutil.rmtree(self.work, ignore_errors=True)


# ---- the cases ----

# The fixture's lists: ten new projects (two pages), three popular ones and
# one user with a project of their own; solid thumbnails tell the cells apart.
COLORS = ["ff0000", "00ff00", "0000ff", "ffff00", "ff00ff", "00ffff", "ff8080", "80ff80", "8080ff"]
USER = "player"
PASSWORD = "Secret_42pw"
TOKEN = "token-of-player-7"


def entry(project, title, color=None, thumb=None):
    return {"id": project, "title": title, "thumb": thumb or "{base}/thumbs/solid/%s.png" % color}


NEW = [entry(1, "Sample: the orange hero", thumb="{base}/thumbs/1.png")] + \
      [entry(11 + i, "Project %d" % (11 + i), color) for i, color in enumerate(COLORS)]
# Wider than a card: cut between characters with "…".
LONG_TITLE = "人気のゲーム：とても長い題名のプロジェクト"
HOT = [entry(21, "Popular 21", "202080"), entry(22, LONG_TITLE, "208020"), entry(1, "Sample again", "ff8000")]
MINE = [entry(31, "My own game", "806020")]


def menu_service(case):
    service = case.start_service()
    case.serve("api/projects.json", json.dumps(NEW))
    case.serve("api/projects/hot.json", json.dumps(HOT))
    case.serve("users.json", json.dumps({USER: {"password": PASSWORD, "user_id": 7, "token": TOKEN,
                                                "projects": MINE}}))
    return service


def thumb_centre(index):
    return 16 + (index % 4) * 194 + 91, 90 + (index // 4) * 156 + 53


def near(pixel, color, slack=6):
    return all(abs(a - b) <= slack for a, b in zip(pixel, color))


def rgb(hex_color):
    return tuple(bytes.fromhex(hex_color))


def check_thumbs(case, colors):
    raw, width = case.pixels()
    for index, color in enumerate(colors):
        x, y = thumb_centre(index)
        at = (y * width + x) * 3
        got = tuple(raw[at:at + 3])
        check(near(got, rgb(color)), "cell %d shows %s, got %s" % (index, color, got))


PLACEHOLDER = (72, 78, 88)
ORANGE = "ff8000"


def saved_recent(case):
    return read(os.path.join(case.work, "save_datas", "projects", "start_menu", "private", "recent"))


def case_start_menu(case):
    """No -p: one rotation restart, the lists at 800 x 450 in pages with their
    thumbnails, Popular, the readme; a click plays a project, which goes to
    the recent ones first."""
    service = menu_service(case)
    case.start_player()
    case.wait_log("Game_basic_root_scene::set_viewport 800, 450, 800, 450")
    wait_until(lambda: case.window_size() == (800, 450), 10, "the window at 800 x 450")
    check(case.log().count("Debug : window rotation landscape") == 1, "one rotation restart")
    check(case.subscene_changes() == 2, "the first start and one restart")
    case.wait_menu("list new 10 entries 0 skipped")
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("lists")
    check_thumbs(case, [ORANGE] + COLORS[:7])
    check(case.bright_in(16, 196, 160, 24) > 30, "the first cell's title is drawn")
    check(len(service.requested("/api/projects.json")) == 1, "the list asked for once")
    check(not service.requested("/thumbs/solid/%s.png" % COLORS[7]), "page 2's thumbnails wait for page 2")

    case.click_button("next")
    case.wait_screen(r"lists new page 2/2")
    case.screenshot("page_2")
    check_thumbs(case, COLORS[7:])
    check(near(case.pixel(*thumb_centre(2)), (26, 30, 38)), "page 2 has two cells")

    case.click_button("tab_hot")
    case.wait_screen(r"lists hot page 1/1")
    case.wait_menu("list hot 3 entries 0 skipped")
    case.wait_screen(r"lists hot page 1/1")
    case.screenshot("popular")
    check_thumbs(case, ["202080", "208020", ORANGE])
    raw, width = case.pixels()
    cut = rightmost_ink(raw, width, 196, 24, 210, 400)
    check(350 < cut < 210 + 8 + 166, "the long title fills its card and stops inside it: %d" % cut)
    check(len(service.requested("/api/projects/hot.json")) == 1, "the popular list asked for once")

    case.click_button("readme")
    case.wait_screen(r"readme page 1/(\d+)")
    case.screenshot("readme")
    check(case.bright_in(16, 54, 500, 26) > 100, "the readme's first line is drawn")
    case.click_button("next")
    case.wait_screen(r"readme page 2/(\d+)")
    case.click_button("close")
    case.wait_screen(r"lists hot page 1/1")
    check(len(service.requested("/api/projects/hot.json")) == 1, "back from the readme, the list as it was")
    case.click_button("tab_new")
    case.wait_screen(r"lists new page 1/2")

    case.click_button("project_12")
    case.wait_menu("open 12")
    check('"t:id":12' in saved_recent(case), "project 12 is the first recent one: " + saved_recent(case))
    # Project 12 is not on the service: the start menu comes back with the error.
    case.wait_screen(r"error page 1/1")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    case.click_button("project_1")
    case.wait_log("User log: sample shown hero")
    recent = json.loads(saved_recent(case))
    check([e["t:id"] for e in recent] == [1, 12], "the recent ones, newest first, once each: %s" % recent)
    check(recent[0]["t:title"] == "t:Sample: the orange hero", "the title kept")
    check(case.stop_player() == 0, "exit 0")

    # Fifty kept already: the one opened goes first, the oldest goes.
    with open(os.path.join(case.work, "save_datas", "projects", "start_menu", "private", "recent"), "w") as f:
        f.write(json.dumps([{"t:id": 1001 + i} for i in range(50)]))
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    case.click_button("project_12")
    case.wait_menu("open 12")
    recent = json.loads(saved_recent(case))
    check([e["t:id"] for e in recent] == [12] + list(range(1001, 1050)), "at most 50 recent ones: %s" % recent)
    check(case.stop_player() == 0, "exit 0")


def cover_screen(case):
    """Maps a window of our own over the whole screen and takes it away: the
    player's window has to draw its picture again."""
    x, display = case.x_pixels().x, case.x_pixels().display
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + \
        [ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XMapRaised", "XDestroyWindow"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    cover = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1280, 1024, 0, 0, 0xFFFFFF)
    x.XMapRaised(display, cover)
    x.XSync(display, 0)
    time.sleep(0.2)
    x.XDestroyWindow(display, cover)
    x.XSync(display, 0)


def case_covered(case):
    """The idle start menu covered by another window and uncovered again
    shows its picture at once (an unchanged frame is not drawn again, so the
    lost picture must be), and still answers a click."""
    menu_service(case)
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("before_cover")
    for screen, then in (("lists new page 1/2", "readme"), (r"readme page 1/(\d+)", None)):
        shown = case.pixels()[0]
        # Well within the redraw that comes once a second anyway, three times over.
        for _ in range(3):
            cover_screen(case)
            start = time.monotonic()
            wait_until(lambda: case.pixels()[0] == shown, 0.5, "the %s screen back after the cover" % screen)
            print("%s back after %.0f ms" % (screen, 1000 * (time.monotonic() - start)))
        case.screenshot("uncovered_" + (then or "last"))
        if then:
            case.click_button(then)
            case.wait_screen(r"readme page 1/(\d+)")
            check(case.bright_in(16, 54, 500, 26) > 100, "the readme's first line is drawn")
    check(case.stop_player() == 0, "exit 0")


def case_login(case):
    """Login through both dialogs (the password masked); Mine with the user's
    credentials; logout removes the file and the token goes with it; a wrong
    password fails; the password is in no file and not in the output."""
    service = menu_service(case)
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    # Cancel in either dialog goes back with nothing sent.
    case.click_button("login")
    case.cancel_dialog()
    case.wait_menu("login cancelled")
    case.click_button("login")
    case.type_into_dialog(USER)
    case.close_dialog()
    case.cancel_dialog()
    case.wait_menu("login cancelled")
    check(not service.requested("/api/sessions/new"), "a cancelled login sends nothing")

    case.click_button("login")
    case.type_into_dialog(USER)
    case.screenshot("login_name")
    case.close_dialog()
    case.type_into_dialog(PASSWORD)
    case.screenshot("password")
    # The field shows one mark per character, not the text.
    check(not case.files_holding(PASSWORD), "the password in no file while typed: %s" % case.files_holding(PASSWORD))
    case.close_dialog()
    case.wait_menu("login ok " + USER)
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("logged_in")
    login_file = os.path.join(case.work, "system", "login", "login.json")
    check(os.path.isfile(login_file), "the login file is written")
    check(USER in read(login_file), "the login file holds the login")

    case.click_button("tab_my")
    case.wait_menu("list my 1 entries 0 skipped")
    case.wait_screen(r"lists my page 1/1")
    case.screenshot("mine")
    check_thumbs(case, ["806020"])
    mine = [urllib.parse.unquote(line) for line in service.requested("/api/projects.json") if "token=" in line]
    check(len(mine) == 1 and "user_id=7" in mine[0] and "token=" + TOKEN in mine[0],
          "Mine sends the user id and the token: %s" % mine)

    case.click_button("logout")
    case.wait_menu("logout")
    case.wait_screen(r"lists new page 1/2")
    check(not os.path.exists(login_file), "logout deletes the login file")
    before = len(service.requests)
    case.click_button("tab_hot")
    case.wait_screen(r"lists hot page 1/1")
    case.click_button("tab_new")
    case.wait_screen(r"lists new page 1/2")
    later = service.requests[before:]
    check(later and not any(TOKEN in urllib.parse.unquote(line) for line in later),
          "no request after the logout carries the token: %s" % later)

    case.click_button("login")
    case.type_into_dialog(USER)
    case.close_dialog()
    case.type_into_dialog("wrong_password")
    case.close_dialog()
    case.wait_menu("login refused")
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("login_failed")
    check(not os.path.exists(login_file), "no login file after a failed login")
    check(case.stop_player() == 0, "exit 0")
    check(not case.files_holding(PASSWORD), "the password in no file: %s" % case.files_holding(PASSWORD))
    check(PASSWORD not in case.output(), "the password not in the player's output")
    check(TOKEN not in case.log(), "the token not in the log")


def case_start_project(case):
    """-p <id> plays the project once; its error shows first, then the lists;
    the menu does not start it again; an id out of range gets a message."""
    service = menu_service(case)
    case.serve("api/projects/41.json", '{"codes": [{"id": 4101}]}')
    # An error of two pages: its own lines, then the trace the player adds.
    case.serve("api/projects/41/codes/4101/start.rb",
               "game.on_init do\n  raise \"stopped on purpose: line one\\n日本語\" + (2..12).map { |i| \"\\nline #{i}\" }.join\n"
               "end\n")
    case.start_player("-p", "41")
    case.wait_screen(r"error page 1/2")
    case.screenshot("error")
    log = case.user_log() + case.log()
    check("stopped on purpose: line one" in log, "the project's error reached the logs")
    check(case.bright_in(16, 54, 600, 26 * 3) > 300, "the error's lines are drawn")
    case.click_button("next")
    case.wait_screen(r"error page 2/2")
    case.screenshot("error_page_2")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    case.no_change_for(1)
    check(len(service.requested("/api/projects/41.json")) == 1, "project 41 fetched once")
    check(sum(1 for line in case.menu_lines() if line.startswith("start ")) == 1, "the -p project started once")
    check(case.stop_player() == 0, "exit 0")

    case.start_player("-p", "99999999999")
    case.wait_menu("start refused 99999999999")
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("id_out_of_range")
    check(case.bright_in(120, 13, 240, 26) > 30, "the message is drawn")
    check(case.subscene_changes() == 2, "no project was started")
    check(case.stop_player() == 0, "exit 0")

    # A name is a system project's; one that is not shipped comes back as an error.
    case.start_player("-p", "no_such_project")
    case.wait_menu("start no_such_project")
    case.wait_screen(r"error page 1/1")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    check(sum(1 for line in case.menu_lines() if line.startswith("start ")) == 1, "the named project started once")
    check(case.stop_player() == 0, "exit 0")


def case_local_mode(case):
    """Local mode: the recent projects with their cached thumbnails, nothing
    asked of the service, a project played from the cache; still on after a
    restart; off again, the lists."""
    service = menu_service(case)
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    case.click_button("project_1")
    case.wait_log("User log: sample shown hero")
    check(case.stop_player() == 0, "exit 0")

    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    before = len(service.requests)
    case.click_button("local_mode")
    case.wait_menu("local mode on")
    case.wait_screen(r"lists recent page 1/1")
    case.screenshot("local_mode")
    check_thumbs(case, [ORANGE])
    case.click_button("project_1")
    case.wait_log("User log: sample shown hero")
    check(service.requests[before:] == [], "nothing asked of the service: %s" % service.requests[before:])
    check(case.stop_player() == 0, "exit 0")

    case.start_player()
    case.wait_screen(r"lists recent page 1/1")
    check(service.requests[before:] == [], "still nothing asked after a restart")
    case.click_button("local_mode")
    case.wait_menu("local mode off")
    case.wait_screen(r"lists new page 1/2")
    check(len(service.requested("/api/projects.json")) == 3, "the lists asked for again")
    check(case.stop_player() == 0, "exit 0")


DEEP = "[" * 1001 + "]" * 1001
# What goes wrong; the fault of the answer; its body (None: the good list);
# what the menu logs; whether the status line says it failed; the cells'
# colours (the thumbnails of these ids were never cached).
BAD = [
    ("status 500", ("status", 500), None, r"list new failed status 500", True, []),
    ("dropped connection", ("drop", None), None, r"list new failed", True, []),
    ("cut JSON", None, '[{"id": 11, "title": "cut', r"list new unreadable", True, []),
    ("1001 deep", None, DEEP, r"list new unreadable", True, []),
    ("not a list", None, '{"projects": 5}', r"list new unreadable", True, []),
    ("no projects", None, "[]", r"list new 0 entries 0 skipped", False, []),
    ("no id, no thumb", None, json.dumps([{"title": "no id", "thumb": "{base}/thumbs/1.png"},
                                          {"id": 51, "title": "no thumb"}]), r"list new 1 entries 1 skipped",
     False, [PLACEHOLDER]),
    ("huge and negative ids", None, json.dumps([{"id": 2 ** 40, "title": "huge"}, {"id": -3, "title": "negative"},
                                                {"id": 2147483648, "title": "just past"}, {"id": 52, "thumb": "{base}/thumbs/solid/00ff00.png"}]),
     r"list new 1 entries 3 skipped", False, [(0, 255, 0)]),
    # {other}: a second service, off the allow-list, that would answer.
    ("thumb off the allow-list", None, json.dumps([entry(53, "elsewhere", thumb="{other}/thumbs/solid/00ff00.png")]),
     r"list new 1 entries 0 skipped", False, [PLACEHOLDER]),
    ("thumb not an image", None, json.dumps([entry(54, "not a picture", thumb="{base}/api/projects.json")]),
     r"list new 1 entries 0 skipped", False, [PLACEHOLDER]),
    ("an object with projects", None, json.dumps({"projects": [entry(55, "wrapped", "0000ff")]}),
     r"list new 1 entries 0 skipped", False, [(0, 0, 255)]),
]


def case_bad_service(case):
    """A service answering badly: the status line or placeholders, a clear log
    line, and the menu still answers clicks; a slow answer holds nothing up."""
    service = menu_service(case)
    other = zolta_service.Service(case.tree, host="127.0.0.2").start()
    good_new = json.dumps(NEW)
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    for what, fault, body, line, failed, cells in BAD:
        service.fault("/api/projects.json", *(fault or (None,)))
        case.serve("api/projects.json", body.replace("{other}", other.base) if body is not None else good_new)
        case.click_button("tab_new")
        case.wait_menu(line)
        case.wait_screen(r"lists new page 1/1")
        raw = case.pixels()
        red = sum(1 for y in range(412, 436) for x in range(16, 788)
                  if near(tuple(raw[0][(y * raw[1] + x) * 3:(y * raw[1] + x) * 3 + 3]), (255, 120, 110), 40))
        check((red > 30) == failed, "%s: the status line %s" % (what, "says so" if failed else "is no failure"))
        for index, color in enumerate(cells):
            got = case.pixel(*thumb_centre(index))
            check(near(got, color), "%s: cell %d shows %s, got %s" % (what, index, color, got))
        case.screenshot(re.sub(r"\W+", "_", what))
        # Clicks are still answered.
        case.click_button("tab_hot")
        case.wait_menu("list hot 3 entries 0 skipped")
        case.wait_screen(r"lists hot page 1/1")
    service.fault("/api/projects.json", None)
    check("Warn : project list json parse failed" in case.log(), "an unreadable list is logged")
    check("Error : download failed. from_web = 1, source = %s/thumbs/solid/00ff00.png" % other.base in case.log(),
          "the thumbnail off the allow-list is logged")
    check(other.requests == [], "nothing asked of the host off the allow-list: %s" % other.requests)
    other.stop()
    for project in (51, 53, 54):
        check("placeholder %d" % project in case.menu_lines(), "project %d's placeholder is logged" % project)

    # A slow answer: the menu says it is loading and takes the next click.
    case.serve("api/projects.json", good_new)
    service.fault("/api/projects.json", "delay", 10)
    answers = len(service.answered("/api/projects.json"))
    case.click_button("tab_new")
    case.wait_screen(r"lists new page 1/1")
    since = case.seen
    case.screenshot("slow")
    started = time.monotonic()
    case.click_button("tab_hot")
    case.wait_menu("list hot 3 entries 0 skipped", seconds=5)
    case.wait_screen(r"lists hot page 1/1")
    check(time.monotonic() - started < 5, "the popular list came before the slow answer")
    # The late answer to New (its ten projects) is dropped: Popular stays.
    # Answers are delivered in order, so it is in once the next one is.
    def late():
        return [line for line in case.menu_lines()[since:] if line.startswith("list new") or
                (line.startswith("screen ") and line != "screen lists hot page 1/1")]
    wait_until(lambda: len(service.answered("/api/projects.json")) > answers, 15, "the slow answer")
    case.click_button("tab_hot")
    wait_until(lambda: late() or "list hot 3 entries 0 skipped" in case.menu_lines()[case.seen:], 30,
               "the next answer")
    check(late() == [], "the late answer is dropped: %s" % late())
    check(case.stop_player() == 0, "exit 0")


def case_sample(case):
    """-p 1 online, then again in local mode with the service down: same pixels."""
    service = case.start_service()
    case.start_player("-p", "1")
    case.wait_log("User log: sample shown hero 288 208 64 64")
    wait_until(lambda: case.window_size() == (640, 480), 10, "the window at 640 x 480")
    orange = lambda pixel: pixel[0] > 200 and 100 < pixel[1] < 180 and pixel[2] < 60
    hero = wait_until(lambda: (lambda pixel: pixel if orange(pixel) else None)(case.pixel(320, 240)), 10,
                      "the orange hero in the middle (%s)" % (case.pixel(320, 240),))
    case.screenshot("online")
    for path in ("/api/projects/1.json", "/api/projects/1/codes/101.json", "/materials/hero.png"):
        check(len(service.requested(path)) == 1, "%s fetched once: %s" % (path, service.requested(path)))
    for path in ("cache/projects/project_1/datas/1.json",
                 "cache/projects/project_1/codes/code_0/code_101/code_101.json",
                 "cache/materials/images/material_0/material_42/material_42.png"):
        check(os.path.isfile(os.path.join(case.work, path)), path + " in the cache")
    case.click(320, 240)
    case.wait_log("User log: sample clicked 1")
    check(case.stop_player() == 0, "exit 0")

    # Local mode as the start menu keeps it, the service gone.
    service.stop()
    case.service = None
    saved = os.path.join(case.work, "save_datas", "projects", "start_menu", "private")
    os.makedirs(saved, exist_ok=True)
    with open(os.path.join(saved, "local_mode"), "w") as f:
        f.write("true")
    case.start_player("-p", "1")
    case.wait_log("User log: sample shown hero")
    wait_until(lambda: case.pixel(320, 240) == hero, 10, "the same hero from the cache")
    case.screenshot("local")
    check(case.stop_player() == 0, "exit 0")


# A project whose four kinds of download the service cuts: its description,
# its code and two materials, a PNG and a JPEG, drawn side by side.
CUT_PROJECT = 61
CUT_DESCRIPTION = json.dumps({
    "title": "Cut %s", "screen": {"width": 640, "height": 480}, "codes": [{"id": 6101}],
    "materials": [{"id": 6142, "name": "png", "filetype": "png", "image_url": "{base}/materials/cut.png"},
                  {"id": 6143, "name": "jpeg", "filetype": "jpg", "image_url": "{base}/materials/cut.jpg"}]})
CUT_CODE = """game.loading do |loader|
  loader.add(:png, "png")
  loader.add(:jpeg, "jpeg")
end

game.on_init do
  scene(:field) do |field|
    field.add(:image, {:name => :png, :texture => :png, :position => [64, 64]})
    field.add(:image, {:name => :jpeg, :texture => :jpeg, :position => [320, 64]})
    logger = game.instance_variable_get(:@logger)
    logger.log(:info, "cut shown %s") if logger
  end
  scene_change(:field)
end
"""
# kind: the path the service answers, the file in the cache, the file in the service's tree.
CUT_FILES = {
    "description": ("/api/projects/61.json", "cache/projects/project_61/datas/61.json", "api/projects/61.json"),
    "code": ("/api/projects/61/codes/6101.json", "cache/projects/project_61/codes/code_0/code_6101/code_6101.json",
             "api/projects/61/codes/6101/start.rb"),
    "PNG": ("/materials/cut.png", "cache/materials/images/material_0/material_6142/material_6142.png",
            "materials/cut.png"),
    "JPEG": ("/materials/cut.jpg", "cache/materials/images/material_0/material_6143/material_6143.jpg",
             "materials/cut.jpg"),
}
# The kinds one run cuts, and the error the project then returns with (None:
# it plays; a failed material does not stop it).
CUT_RUNS = [
    (["description"], "project download failed. "),
    (["code"], "project code download failed. project_61"),
    (["PNG", "JPEG"], None),
]
# Where each image is drawn (its centre) in each version of the project.
CUT_COLORS = {1: {"PNG": "ff8000", "JPEG": "2080ff"}, 2: {"PNG": "20c040", "JPEG": "e03070"}}
CUT_CENTRES = {"PNG": (96, 96), "JPEG": (352, 96)}


def serve_cut_project(case, version):
    """Version 1 or 2 of the cut project in the service's tree."""
    case.serve(CUT_FILES["description"][2], CUT_DESCRIPTION % version)
    case.serve(CUT_FILES["code"][2], CUT_CODE % version)
    colors = CUT_COLORS[version]
    with open(os.path.join(case.tree, CUT_FILES["PNG"][2]), "wb") as f:
        f.write(zolta_service.solid_png(64, 64, bytes.fromhex(colors["PNG"])))
    convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
    subprocess.run([convert, "-size", "64x64", "xc:#" + colors["JPEG"], "-quality", "95",
                    "jpeg:" + os.path.join(case.tree, CUT_FILES["JPEG"][2])], check=True)


def cached(case):
    """Each kind's file in the cache; None where there is none."""
    files = {}
    for kind, (_, local, _) in CUT_FILES.items():
        path = os.path.join(case.work, local)
        files[kind] = read_bytes(path) if os.path.isfile(path) else None
    return files


def cut_project_shown(case, version):
    """Version `version` of the project plays: its log line, then both images in their colours."""
    case.wait_log("User log: cut shown %d" % version)
    for kind, (x, y) in CUT_CENTRES.items():
        color = rgb(CUT_COLORS[version][kind])
        wait_until(lambda: near(case.pixel(x, y), color, 12), 10,
                   "the %s in %s (%s)" % (kind, CUT_COLORS[version][kind], case.pixel(x, y)))


def cut_lines(case, kind):
    """The Error lines of the kind's download that say it was cut."""
    path, local, _ = CUT_FILES[kind]
    head = "Error : download failed. from_web = 1, source = %s%s, local_path = %s, \nsuccess = 1, \nstatus = 200, " \
           "\nheader = \n" % (case.service.base, path, local)
    return re.findall(re.escape(head) + r"(?:[^\n]*\n)*?, reason = cut\n", case.log())


def case_cut_downloads(case):
    """After a good play, an answer the service cuts short without a length
    (description, code, PNG, JPEG) leaves the cached file as it was, with an
    Error line saying so; local mode then plays from the cache. A whole
    answer without a length still replaces the copy."""
    service = case.start_service()
    serve_cut_project(case, 1)
    case.start_player("-p", str(CUT_PROJECT))
    cut_project_shown(case, 1)
    case.screenshot("good")
    check(case.stop_player() == 0, "exit 0")
    good = cached(case)
    check(all(good.values()), "every file in the cache: %s" % [k for k, v in good.items() if not v])

    for kinds, error in CUT_RUNS:
        for kind in kinds:
            service.fault(CUT_FILES[kind][0], "cut")
        case.start_player("-p", str(CUT_PROJECT))
        if error is not None:
            case.wait_menu("error shown Error in project %d.*" % CUT_PROJECT)
            case.wait_screen(r"error page 1/\d+")
        else:
            # Drawn from the copies in the cache.
            cut_project_shown(case, 1)
        case.screenshot("cut_" + "_".join(kinds))
        for kind in kinds:
            check(cached(case)[kind] == good[kind], "the cached %s is as it was" % kind)
            check(len(cut_lines(case, kind)) == 1, "one Error line says the %s was cut" % kind)
        if error is not None:
            check("Error : %s\n" % error in case.log(), "%s: the project's error %r is logged" % (kinds, error))
        check(case.stop_player() == 0, "exit 0")
        for kind in kinds:
            service.fault(CUT_FILES[kind][0], None)
    check(cached(case) == good, "the whole cache is as the good play left it")

    # Local mode as the start menu keeps it: nothing asked of the service.
    saved = os.path.join(case.work, "save_datas", "projects", "start_menu", "private")
    os.makedirs(saved, exist_ok=True)
    with open(os.path.join(saved, "local_mode"), "w") as f:
        f.write("true")
    before = len(service.requests)
    case.start_player("-p", str(CUT_PROJECT))
    cut_project_shown(case, 1)
    case.screenshot("local")
    check(service.requests[before:] == [], "nothing asked of the service: %s" % service.requests[before:])
    check(case.stop_player() == 0, "exit 0")
    os.remove(os.path.join(saved, "local_mode"))

    # Whole, though only the close ends them: the new version replaces the old.
    serve_cut_project(case, 2)
    for kind, (path, _, _) in CUT_FILES.items():
        service.fault(path, "unframed")
    case.start_player("-p", str(CUT_PROJECT))
    cut_project_shown(case, 2)
    case.screenshot("whole")
    check(case.stop_player() == 0, "exit 0")
    for kind, (path, _, _) in CUT_FILES.items():
        check(cached(case)[kind] == service.file_body(path.lstrip("/")), "the cached %s is the new one" % kind)
        check(not cut_lines(case, kind), "no %s cut" % kind)


BROKEN = {
    # project id: (what, description or None for a 404, codes {id: (name, text)} or None for a code 404)
    2: ("404", None, {}),
    3: ("not JSON", '{"screen": ', {}),
    4: ("codes not an array", '{"codes": {"id": 1}}', {}),
    5: ("screen a string", '{"screen": "big", "codes": [{"id": 501}]}', {501: ("start.rb", "x = 1\n")}),
    6: ("code 404", '{"codes": [{"id": 601}]}', None),
    7: ("no start.rb", '{"codes": [{"id": 701}]}', {701: ("lib.rb", "x = 1\n")}),
    8: ("raise in start.rb", '{"codes": [{"id": 801}]}', {801: ("start.rb", "raise 'broken on purpose'\n")}),
}


def case_failures(case):
    """Each kind of broken project returns to the start menu with its error, fetched once, and stays."""
    case.start_service()
    # The sample projects of these ids make way.
    for project in BROKEN:
        shutil.rmtree(os.path.join(case.tree, "api", "projects", str(project)), ignore_errors=True)
        os.remove(os.path.join(case.tree, "api", "projects", "%d.json" % project))
    rows = []
    for project, (what, description, codes) in sorted(BROKEN.items()):
        rows.append('{"id": %d, "title": "broken: %s"}' % (project, what))
        if description is not None:
            case.serve("api/projects/%d.json" % project, description)
        for code, (name, text) in (codes or {}).items():
            case.serve("api/projects/%d/codes/%d/%s" % (project, code, name), text)
    case.serve("api/projects.json", "[%s]" % ", ".join(rows))
    case.start_player("-p", "2")
    for project, (what, _, _) in sorted(BROKEN.items()):
        if project != 2:
            case.click_button("project_%d" % project)
        case.wait_menu("error shown .*")
        case.wait_screen(r"error page 1/\d+")
        check(len(case.service.requested("/api/projects/%d.json" % project)) == 1,
              "the description of %s fetched once" % what)
        # A restart loop would change within one loading phase, well inside this.
        case.no_change_for(1)
        case.screenshot("error_%d" % project)
        check(case.bright_in(16, 54, 400, 26) > 50, "the error of %s is drawn" % what)
        case.click_button("close")
        case.wait_menu(r"list new 7 entries 0 skipped")
        case.wait_screen(r"lists new page 1/1")
    check("broken on purpose" in case.log(), "the raise reached the log")
    case.no_change_for(3)
    check(case.stop_player() == 0, "exit 0")


def case_start_menu_missing(case):
    """No start menu among the resources: one Error line, its error on screen, no restarts."""
    case.start_service()
    os.unlink(os.path.join(case.resources, "system"))
    os.makedirs(os.path.join(case.resources, "system"))
    os.symlink(os.path.join(ROOT, "resources", "system", "datas"), os.path.join(case.resources, "system", "datas"))
    case.start_player()
    case.wait_log("Error : project download failed.")
    wait_until(lambda: case.bright_in(20, 20, 300, 40) > 50, 10, "the error on screen")
    case.screenshot("error")
    case.no_change_for(3)
    check(case.log().count("Error : project download failed.") == 1, "one Error line")
    check(case.subscene_changes() == 1, "no restart")
    check(case.stop_player() == 0, "exit 0")


def ends_cleanly(case):
    log = case.log().rstrip("\n").split("\n")
    check("illigal free count" in log[-1], "Log.txt ends with the allocation summary: " + log[-1])
    system_log = read_bytes(os.path.join(case.work, "log", "log.txt"))
    whole = read_bytes(os.path.join(case.work, "Log.txt"))
    check(system_log == whole, "log/log.txt holds every line of Log.txt: %d bytes of %d, %r" %
          (len(system_log), len(whole), system_log.split(b"\n")[:2]))


def case_signals(case):
    """SIGTERM, SIGINT and SIGHUP (the terminal closed) while loading and while
    playing: exit 0 within 5 s, logs complete."""
    case.start_service()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        for moment in ("loading", "playing"):
            case.start_player()
            if moment == "loading":
                case.wait_log("Game_basic_root_scene post_change_subscene() start")
            else:
                case.wait_log("Game_basic_root_scene::set_viewport 800, 450, 800, 450")
                time.sleep(0.5)
            status = case.stop_player(sig)
            check(status == 0, "exit 0 after signal %d while %s, got %s" % (sig, moment, status))
            ends_cleanly(case)


def unused_display():
    """A display number no X server listens on, by path or abstract socket."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    for number in range(300, 400):
        path = "/tmp/.X11-unix/X%d" % number
        if not os.path.exists(path) and not os.path.exists("/tmp/.X%d-lock" % number) and \
                not re.search(r"@%s\b" % re.escape(path), sockets):
            return ":%d" % number
    raise Failure("no unused display number")


def case_no_display(case):
    """Without a display (DISPLAY unset, or naming one where no server
    listens): exit 1 and "not inited."; the cause on stderr names the display."""
    case.start_service()
    env = dict(case.env)
    env.pop("DISPLAY")
    process = case.start_player(env=env)
    check(process.wait(20) == 1, "exit 1")
    check("Error : not inited. " in case.log(), '"not inited." logged')
    # The terminal it was started from says why, the cause first.
    missing = unused_display()
    for display, named in ((None, "(DISPLAY is not set: there is no X display to open)"),
                           (missing, "(the X display DISPLAY=%s cannot be opened)" % missing)):
        if display is not None:
            env["DISPLAY"] = display
        alone = subprocess.run([case.player_path], cwd=case.work, env=env, capture_output=True, text=True, timeout=20)
        check(alone.returncode == 1, "exit 1, got %d" % alone.returncode)
        errors = alone.stderr.splitlines()
        check(len(errors) == 2 and errors[0].startswith("Error : SDL_Init fail. ") and
              errors[1].startswith("Error : not inited. "), "the cause and \"not inited.\" on stderr: %r" % alone.stderr)
        check(named in errors[0], "the cause names the display, %s: %r" % (named, errors[0]))


def case_run_sh(case):
    """scripts/run.sh: the sample listed, a click plays it; SIGTERM ends both."""
    run = os.path.join(ROOT, "run")
    for part in ("log", "cache", "save_datas", os.path.join("system", "login")):
        shutil.rmtree(os.path.join(run, part), ignore_errors=True)
    case.work = run
    port = int(re.search(r"127\.0\.0\.1:(\d+)", read(os.path.join(ROOT, "resources", "conf", "conf.json"))).group(1))
    script = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh")], env=case.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        # run.sh first checks the packages and the build.
        case.window(180)
        case.wait_menu(r"list new 9 entries 0 skipped", seconds=60)
        case.wait_screen(r"lists new page 1/2")
        case.click_button("project_1")
        case.wait_log("User log: sample shown hero")
        time.sleep(0.3)
        case.screenshot("sample")
        # A second run.sh: one line that says what is taken, nothing else started.
        second = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh")], env=case.env,
                                capture_output=True, text=True, timeout=300)
        said = [line for line in second.stderr.splitlines() if line.startswith("run.sh:")]
        check(second.returncode == 1, "a second run.sh exits 1, got %d" % second.returncode)
        check(len(said) == 1 and " is taken" in said[0], "one line that the directory or port is taken: %r" %
              second.stderr)
        check("Traceback" not in second.stderr + second.stdout, "no traceback: %r" % second.stderr)
        check(read(os.path.join(run, "service.out")).startswith("listening"), "the first service's output stays")
    finally:
        script.send_signal(signal.SIGTERM)
        try:
            status = script.wait(15)
        except subprocess.TimeoutExpired:
            os.killpg(script.pid, signal.SIGKILL)
            raise Failure("run.sh did not end on SIGTERM")
        case.work = tempfile.mkdtemp(prefix="zlt_e2e_")
    check(status == 0, "run.sh exit 0, got %d" % status)
    check(not zolta_service_alive(port), "the service ended with the player")


def case_service_backlog(case):
    """The service takes a page of thumbnails' connections at once (the player
    keeps ten requests in flight): stopped, so that only the kernel's listen
    queue holds them, it has all ten connected. A queue of socketserver's
    default 5 drops the SYNs past it, and the player's request waits a second
    for the retry."""
    service = subprocess.Popen([sys.executable, os.path.join(ROOT, "service", "zolta_service.py"), "--root",
                                os.path.join(ROOT, "service", "sample")], stdout=subprocess.PIPE)
    sockets = []
    try:
        words = read_line(service.stdout, 30, "the service's first line").split()
        check(len(words) == 2 and words[0] == "listening", "the service listens: %r" % words)
        os.kill(service.pid, signal.SIGSTOP)
        for _ in range(10):
            connection = socket.socket()
            connection.setblocking(False)
            connection.connect_ex(("127.0.0.1", int(words[1])))
            sockets.append(connection)
        # Loopback handshakes complete at once; a dropped SYN is sent again only after a second.
        pending = list(sockets)
        deadline = time.monotonic() + 0.5
        while pending and time.monotonic() < deadline:
            _, writable, _ = select.select([], pending, [], max(0.0, deadline - time.monotonic()))
            pending = [connection for connection in pending if connection not in writable]
        connected = sum(1 for connection in sockets
                        if connection not in pending and connection.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0)
        check(connected == 10, "ten connections in the listen queue, got %d" % connected)
    finally:
        for connection in sockets:
            connection.close()
        os.kill(service.pid, signal.SIGCONT)
        service.terminate()
        end_process(service, 5, "the service")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


LOGS = ("Log.txt", os.path.join("log", "log.txt"), os.path.join("log", "log_user_0.txt"))


def case_two_players(case):
    """A second player on the first's working directory touches no file: exit 1
    and one line on stderr naming the directory and the first's pid; the
    first's logs stay whole, free of NUL bytes."""
    menu_service(case)
    first = case.start_player()
    case.wait_screen(r"lists new page 1/2")
    problems = []
    log_dir = os.path.join(case.work, "log")
    older = {name: read_bytes(os.path.join(log_dir, name)) for name in os.listdir(log_dir)
             if name not in ("log_user_0.txt", "log.txt")}
    second = subprocess.Popen([case.player_path], cwd=case.work, env=case.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        out, err = second.communicate(timeout=5)
        if second.returncode != 1:
            problems.append("the second player exits 1, got %d" % second.returncode)
        lines = err.splitlines()
        if not (len(lines) == 1 and os.path.realpath(case.work) in lines[0] and "pid %d" % first.pid in lines[0]):
            problems.append("one line naming the directory and pid %d: %r" % (first.pid, err))
    except subprocess.TimeoutExpired:
        second.kill()
        second.communicate(timeout=10)
        problems.append("the second player ran for 5 s")
    # The first goes on writing: its lines must land after what it wrote before.
    case.click_button("readme")
    case.wait_screen(r"readme page 1/(\d+)")
    check(case.stop_player() == 0, "the first exits 0")
    for path in LOGS:
        data = read_bytes(os.path.join(case.work, path))
        if b"\0" in data:
            problems.append("%s holds %d NUL bytes" % (path, data.count(b"\0")))
    if case.log().count("Info : system start") != 1 or not case.log().startswith("Info : system start"):
        problems.append("Log.txt is the first player's, from its first line")
    if {name: read_bytes(os.path.join(log_dir, name)) for name in older} != older or \
            len(os.listdir(log_dir)) != len(older) + 2:
        problems.append("the user logs were rotated by the second player")
    check(not problems, "; ".join(problems))
    ends_cleanly(case)


# Frames of the allocation itself, and libraries that allocate on their
# caller's behalf: the first frame past them tells whose a block is.
ALLOCATOR = re.compile(r"Allocation_monitor|operator new|alloc_or_throw|capture_stack")
ON_BEHALF = ("libstdc++", "libgcc_s", "libjsoncpp")


def live_block_owners(player, trace):
    """(owner, size, stack) of each block the allocation trace lists as live:
    the owner is the player's file name for its own code, else the library's."""
    blocks = []
    for line in read(trace).splitlines():
        if line.startswith("block "):
            blocks.append((int(line.split()[1]), []))
        elif line.strip() and blocks:
            where, offset = line.split()
            blocks[-1][1].append((where, offset))
    exe = os.path.realpath(player)
    offsets = sorted({o for _, frames in blocks for where, o in frames if where == exe})
    names = {}
    if offsets:
        out = subprocess.run(["addr2line", "-f", "-C", "-e", exe] + offsets, capture_output=True,
                             text=True).stdout.splitlines()
        names = {o: out[2 * i] for i, o in enumerate(offsets) if 2 * i < len(out)}
    owners = []
    for size, frames in blocks:
        shown = [names.get(o, os.path.basename(where) + "+" + o) if where == exe else os.path.basename(where)
                 for where, o in frames]
        at = 0
        while at < len(frames) and frames[at][0] == exe and ALLOCATOR.search(names.get(frames[at][1], "")):
            at += 1
        while at < len(frames) and any(part in frames[at][0] for part in ON_BEHALF):
            at += 1
        owner = os.path.basename(frames[at][0]) if at < len(frames) else "?"
        owners.append((owner, size, shown))
    return owners


def case_exit_summary(case):
    """The start menu shown, then closed: every block still live in the
    allocation summary is an outside library's, none the player's own."""
    menu_service(case)
    trace = os.path.join(case.work, "live_blocks.txt")
    case.start_player(env=dict(case.env, ZLT_ALLOCATION_TRACE=trace))
    case.wait_screen(r"lists new page 1/2")
    check(case.stop_player(seconds=30) == 0, "exit 0")
    ends_cleanly(case)
    owners = live_block_owners(case.player_path, trace)
    live = int(re.findall(r"new - delete count = (\d+)", case.log())[-1])
    check(len(owners) >= live, "the trace lists every live block: %d of %d" % (len(owners), live))
    held = {}
    for owner, size, _ in owners:
        blocks, total = held.get(owner, (0, 0))
        held[owner] = (blocks + 1, total + size)
    print("live at exit, by owner (blocks, bytes): %s" % held)
    mine = [stack for owner, _, stack in owners if owner == os.path.basename(case.player_path)]
    check(not mine, "%d blocks of the player's own live at exit; the first: %s" %
          (len(mine), " < ".join(mine[0][:8]) if mine else ""))


def zolta_service_alive(port):
    import socket
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


# ---- the first hour of a new user ----

BACKGROUND = (26, 30, 38)
LOCAL_ON = (236, 176, 56)


def ink(raw, width, left, top, w, h, background=BACKGROUND):
    """Rows of how much brighter than the background each pixel is."""
    rows = []
    for y in range(top, top + h):
        at = (y * width + left) * 3
        rows.append([max(0, sum(raw[i:i + 3]) - sum(background)) for i in range(at, at + w * 3, 3)])
    return rows


def shrunk(rows, scale):
    """The rows as a picture `scale` times as large shows them at best: each
    pixel the mean of the area it covers."""
    height, width = len(rows), len(rows[0])
    out = []
    for ty in range(int(height * scale)):
        y0, y1 = ty / scale, (ty + 1) / scale
        row = []
        for tx in range(int(width * scale)):
            x0, x1 = tx / scale, (tx + 1) / scale
            total = 0.0
            for y in range(int(y0), min(height, int(y1) + 1)):
                wy = min(y + 1, y1) - max(y, y0)
                for x in range(int(x0), min(width, int(x1) + 1)):
                    wx = min(x + 1, x1) - max(x, x0)
                    if wy > 0 and wx > 0:
                        total += rows[y][x] * wx * wy
            row.append(total * scale * scale)
        out.append(row)
    return out


def drawn_error(ideal, raw, width, left, top, slack=2):
    """How far the pixels near (left, top) are from the ideal rows: the
    difference over the ideal's ink, at the best of a few offsets."""
    total = sum(map(sum, ideal))
    best = None
    for dy in range(-slack, slack + 1):
        for dx in range(-slack, slack + 1):
            got = ink(raw, width, left + dx, top + dy, len(ideal[0]), len(ideal))
            error = sum(abs(a - b) for got_row, ideal_row in zip(got, ideal) for a, b in zip(got_row, ideal_row))
            best = error / total if best is None else min(best, error / total)
    return best


def rightmost_ink(raw, width, top, height, left=0, right=None):
    """The largest x of a bright pixel in the rows."""
    found = -1
    for y in range(top, top + height):
        for x in range(left, right or width):
            at = (y * width + x) * 3
            if sum(raw[at:at + 3]) > 300 and x > found:
                found = x
    return found


def case_small_window(case):
    """Text of an 800 x 450 project in a 640 x 360 window: the 16-point line
    is what the unscaled line gives scaled down (no strokes dropped); back
    at 800 x 450 its pixels are what they were."""
    case.start_service()
    case.start_player("-p", "2")
    case.wait_log("User log: sample text shown")
    wait_until(lambda: case.window_size() == (800, 450), 10, "the window at 800 x 450")
    line = steady(case, 20, 84, 320, 30, condition=inked, what="the line drawn")
    case.screenshot("full")
    subprocess.run(["xdotool", "windowsize", case.window(), "640", "360"], env=case.env, check=True)
    case.wait_log("set_viewport 800, 450, 640, 360")
    wait_until(lambda: case.window_size() == (640, 360), 10, "the window at 640 x 360")
    ideal = shrunk(line, 0.8)
    errors = []

    def small_line_drawn():
        errors.append(drawn_error(ideal, *case.pixels(), 16, 67))
        # Strokes dropped by an alpha test leave about 0.7 of the ink wrong; a
        # blended line about 0.25.
        return errors[-1] < 0.45
    if not wait_until(lambda: small_line_drawn() or None, 10, "the small line drawn", fail=False):
        raise Failure("the small line differs from the scaled-down one by %.2f of its ink" % errors[-1])
    case.screenshot("small")
    subprocess.run(["xdotool", "windowsize", case.window(), "800", "450"], env=case.env, check=True)
    wait_until(lambda: case.window_size() == (800, 450), 10, "the window at 800 x 450 again")
    wait_until(lambda: ink(*case.pixels(), 20, 84, 320, 30) == line, 10,
               "the line's pixels at full size as they were")
    check(case.stop_player() == 0, "exit 0")


def case_error_screen(case):
    """A 404 description names the project and the status; a long error is
    laid out over the whole width; a one-page error has no pager; OK goes
    back to the list and page the project was opened from."""
    service = menu_service(case)
    case.start_player("-p", "999")
    case.wait_menu("error shown Error in project 999")
    case.wait_screen(r"error page 1/1")
    case.screenshot("404")
    check("status = 404" in case.log(), "the 404 is logged")
    raw, width = case.pixels()
    check(case.bright_in(16, 54, 300, 26 * 2) > 100, "the error's two lines are drawn")
    check(all(near(tuple(raw[(424 * width + x) * 3:(424 * width + x) * 3 + 3]), BACKGROUND) for x in range(16, 340)),
          "no pager under a one-page error")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    check(case.stop_player() == 0, "exit 0")

    # A long error of many words.
    words = " ".join("word%d" % i for i in range(60))
    case.serve("api/projects/43.json", '{"title": "Long words", "codes": [{"id": 4301}]}')
    case.serve("api/projects/43/codes/4301/start.rb", 'raise "%s"\n' % words)
    case.start_player("-p", "43")
    # The title comes from the description the player read.
    case.wait_menu("error shown Error in project 43 “Long words”")
    case.wait_screen(r"error page 1/1")
    case.screenshot("long")
    raw, width = case.pixels()
    check(rightmost_ink(raw, width, 54, 26 * 4) > 680, "the lines reach across the screen")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")

    # From page 2 of New: a project that is not on the service.
    case.click_button("next")
    case.wait_screen(r"lists new page 2/2")
    case.click_button("project_19")
    case.wait_menu("error shown Error in project 19 “Project 19”")
    case.wait_screen(r"error page 1/1")
    case.screenshot("from_page_2")
    case.click_button("close")
    case.wait_screen(r"lists new page 2/2")
    case.screenshot("back_on_page_2")
    check_thumbs(case, COLORS[7:])
    check(len(service.requested("/api/projects/19.json")) == 1, "project 19 asked for once")
    check(case.stop_player() == 0, "exit 0")

    # A library that is not on the service: the error names the project
    # opened, and a third line the library.
    case.serve("api/projects/44.json", '{"title": "With a library", "codes": [{"id": 4401}]}')
    case.serve("api/projects/44/codes/4401/start.rb", "game.loading { |loader| loader.add_library({:id => 95}) }\n")
    case.start_player("-p", "44")
    case.wait_menu("error shown Error in project 44 “With a library”")
    case.wait_screen(r"error page 1/1")
    case.screenshot("library")
    check(case.bright_in(16, 54 + 26 * 2, 300, 26) > 50, "the library's line is drawn")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    check(case.stop_player() == 0, "exit 0")


def case_library_opened(case):
    """A library opened from the start menu: its error on the screen within a
    few seconds, and OK goes back to the lists."""
    case.start_service()
    case.serve("api/projects.json", json.dumps([entry(46, "A library", "208080")]))
    case.serve("api/projects/46.json", json.dumps({"title": "A library", "category_id": 3, "codes": [{"id": 4601}]}))
    case.serve("api/projects/46/codes/4601/lib.rb", "$shared = 46\n")
    case.start_player()
    case.wait_menu(r"list new 1 entries 0 skipped")
    case.wait_screen(r"lists new page 1/1")
    case.click_button("project_46")
    case.wait_menu("error shown Error in project 46 “A library”", 15)
    case.wait_screen(r"error page 1/1")
    case.screenshot("library")
    check("Error : project is a library: it has no game to start. project_46\n" in case.log(), "the cause is logged")
    check(case.bright_in(16, 54, 500, 26) > 50, "the error is drawn")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/1")
    check(case.stop_player() == 0, "exit 0")


SAVE_LIMIT_SCRIPT = """
game.on_init do
  loader = game.instance_variable_get(:@loader)
  logger = game.instance_variable_get(:@logger)
  results = game.instance_variable_get(:@loaded_data_result)
  loader.save_data("slot", "good value")
  loader.load
  logger.log(:info, "saves good #{results[:""].inspect}")
  loader.save_data("slot", "x" * 70000)
  loader.load_data(:slot, "slot")
  loader.load_data(:old, "old")
  loader.load
  logger.log(:info, "saves big #{results[:""].inspect}")
  logger.log(:info, "saves slot #{game.instance_variable_get(:@loaded_data)[:slot].inspect} #{results[:slot].inspect}")
  logger.log(:info, "saves old #{results[:old].inspect}")
  logger.log(:info, "saves done")
end
"""


def case_save_limit(case):
    """Under "save_value_bytes" 65536 (its floor) in the conf: a save over it fails with
    its message and leaves the good value saved before whole on disk; a
    save file over it (a 64 MiB one of old) is refused without being read,
    and stays."""
    service = case.start_service()
    case.write_conf(service.base, limits={"save_value_bytes": 65536})
    saved = os.path.join(case.work, "save_datas", "projects", "project_47", "private")
    os.makedirs(saved)
    old = os.path.join(saved, "old")
    with open(old, "wb") as f:
        f.truncate(64 << 20)
    case.serve("api/projects/47.json", json.dumps({"title": "Save limit", "codes": [{"id": 4701}]}))
    case.serve("api/projects/47/codes/4701/start.rb", SAVE_LIMIT_SCRIPT)
    case.start_player("-p", "47")
    case.wait_log("User log: saves done")
    log = case.log()
    check("User log: saves good {:success=>true}\n" in log, "the good value is saved")
    refused = "too large to save. slot: 70005 bytes, more than save_value_bytes 65536."
    check('User log: saves big {:message=>"%s", :success=>false}\n' % refused in log,
          "the save over the limit fails with its message")
    check("Error : %s\n" % refused in log, "the refusal is logged")
    check('User log: saves slot "good value" {:success=>true}\n' in log, "the good value loads back")
    check('User log: saves old {:message=>"too large to load. old: 67108864 bytes, more than save_value_bytes '
          '65536.", :success=>false}\n' in log, "the file over the limit is refused")
    check(read(os.path.join(saved, "slot")) == '"t:good value"\n', "the good value is still on disk")
    check(os.path.getsize(old) == 64 << 20, "the file over the limit stays")
    check(sorted(os.listdir(saved)) == ["old", "slot"], "no other file: %s" % os.listdir(saved))
    check(case.stop_player() == 0, "exit 0")


MEMORY_BOMB_SCRIPT = """
game.on_init do
  kept = []
  # Twice the budget at most: a player without one fails the case, not the machine.
  128.times { kept << "x" * (1 << 20) }
  game.instance_variable_get(:@logger).log(:info, "bomb not stopped")
end
"""

# A whole 48 MiB String fits only in a fresh interpreter with all of its budget.
NEXT_PROJECT_SCRIPT = """
game.on_init do
  big = "y" * (48 << 20)
  game.instance_variable_get(:@logger).log(:info, "next project plays #{big.size}")
end
"""


def serve_project(case, project, title, script):
    case.serve("api/projects/%d.json" % project, json.dumps({"title": title, "codes": [{"id": project * 100 + 1}]}))
    case.serve("api/projects/%d/codes/%d/start.rb" % (project, project * 100 + 1), script)


def next_project_plays(case):
    """From the error screen back to the lists, and project 11 from there
    plays in a fresh interpreter."""
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    case.click_button("project_11")
    case.wait_log("User log: next project plays %d" % (48 << 20), 60)


def case_memory_bomb(case):
    """Under "script_memory_bytes" of 64 MiB: a project that keeps more ends
    on the error screen, which says that it ran out of memory; the player
    lives on, and the next project opened from the lists plays with the
    whole budget."""
    service = menu_service(case)
    case.write_conf(service.base, limits={"script_memory_bytes": 64 << 20})
    serve_project(case, 48, "Memory bomb", MEMORY_BOMB_SCRIPT)
    serve_project(case, 11, "Project 11", NEXT_PROJECT_SCRIPT)
    case.start_player("-p", "48")
    case.wait_menu("error shown Error in project 48 “Memory bomb”", 60)
    case.wait_screen(r"error page 1/1")
    case.screenshot("out_of_memory")
    check("the game ran out of memory: its scripts may hold 64 MiB (script_memory_bytes of the limits in "
          "conf/conf.json)." in case.log(), "the error says why")
    check("bomb not stopped" not in case.user_log(), "the budget stopped the bomb")
    check(case.bright_in(16, 54, 600, 26 * 2) > 100, "the error is drawn")
    next_project_plays(case)
    check(case.stop_player() == 0, "exit 0")


# The default bounds on a description and a code (resources/conf/conf.json).
DESCRIPTION_BYTES = 1 << 20
DESCRIPTION_CODES = 1024
DESCRIPTION_MATERIALS = 4096
CODE_BYTES = 256 << 10


def past_bounds(base):
    """Projects each past one bound, made here: (id, title, description, codes {id: (name, text)}, error)."""
    material = {"id": 1, "name": "ball", "image_url": base + "/materials/ball.png", "filetype": "png"}
    big = json.dumps({"title": "Big description", "codes": [{"id": 6101}], "padding": "p" * DESCRIPTION_BYTES})
    many_codes = json.dumps({"title": "Many codes", "codes": [{"id": 6200 + i} for i in range(DESCRIPTION_CODES + 1)]})
    many_materials = json.dumps({"title": "Many materials", "codes": [{"id": 6301}],
                                 "materials": [dict(material, id=i + 1) for i in range(DESCRIPTION_MATERIALS + 1)]})
    code = "# filler!\n" * (CODE_BYTES // 10) + "x = 1\n" * 4
    return [
        (61, "Big description", big, {6101: ("start.rb", "x = 1\n")},
         "project json too large. %d bytes, more than description_bytes %d. cache/projects/project_61/datas/61.json"
         % (len(big), DESCRIPTION_BYTES)),
        (62, "Many codes", many_codes, {},
         "project json lists too many codes. %d, more than description_codes %d. " % (DESCRIPTION_CODES + 1,
                                                                                    DESCRIPTION_CODES)),
        (63, "Many materials", many_materials, {6301: ("start.rb", "x = 1\n")},
         "project json lists too many materials. %d, more than description_materials %d. "
         % (DESCRIPTION_MATERIALS + 1, DESCRIPTION_MATERIALS)),
        (64, "Big code", json.dumps({"title": "Big code", "codes": [{"id": 6401}]}), {6401: ("start.rb", code)},
         "project code too large. start.rb: %d bytes, more than code_bytes %d. "
         "cache/projects/project_64/codes/code_0/code_6401/code_6401.json" % (len(code), CODE_BYTES)),
    ]


def case_past_bounds(case):
    """A description past its size bound or listing more codes or materials
    than their bounds, and a code past its size bound, each end on the error
    screen naming the bound; nothing of a description past a bound is
    fetched, and the next project opened from the lists plays."""
    service = menu_service(case)
    projects = past_bounds(service.base)
    for project, _, description, codes, _ in projects:
        case.serve("api/projects/%d.json" % project, description)
        for code, (name, text) in codes.items():
            case.serve("api/projects/%d/codes/%d/%s" % (project, code, name), text)
    serve_project(case, 11, "Project 11", NEXT_PROJECT_SCRIPT)
    for project, title, _, _, error in projects:
        before = len(service.requests)
        case.start_player("-p", str(project))
        case.wait_menu("error shown Error in project %d( “.*”)?" % project, 60)
        case.wait_screen(r"error page 1/\d+")
        case.screenshot("past_bound_%d" % project)
        check("Error : " + error in case.log(), "the error names the bound: %r" % error)
        check(case.bright_in(16, 54, 600, 26 * 2) > 100, "the error is drawn")
        asked = [line for line in service.requests[before:] if "/api/projects/%d" % project in line
                 or "/materials/" in line]
        wanted = 2 if project == 64 else 1
        check(len(asked) == wanted, "project %d: %d requests, not %s: %s" % (project, wanted, len(asked), asked))
        if project == projects[-1][0]:
            next_project_plays(case)
        check(case.stop_player() == 0, "exit 0")


FROZEN_FRAME_SCRIPT = """
game.on_init do
  x = 0
  loop { x += 1 }
end
"""


def case_frozen_frame(case):
    """Under "script_frame_seconds" 4: a project whose frame never ends is
    stopped and back on the error screen within the bound plus 5 s, saying
    that the game stopped responding; the window answers meanwhile (it
    follows a resize), and the next project plays."""
    bound = 4
    service = menu_service(case)
    case.write_conf(service.base, limits={"script_frame_seconds": bound})
    serve_project(case, 49, "Frozen", FROZEN_FRAME_SCRIPT)
    serve_project(case, 11, "Project 11", NEXT_PROJECT_SCRIPT)
    case.start_player("-p", "49")
    case.wait_menu("start 49", 60)
    started = time.monotonic()
    subprocess.run(["xdotool", "windowsize", case.window(), "640", "360"], env=case.env, check=True)
    case.wait_log("set_viewport 800, 450, 640, 360", bound)
    subprocess.run(["xdotool", "windowsize", case.window(), "800", "450"], env=case.env, check=True)
    case.wait_log("set_viewport 800, 450, 800, 450", bound)
    check(not any(line.startswith("error shown") for line in case.menu_lines()), "the frame was still running")
    case.wait_menu("error shown Error in project 49 “Frozen”", bound + 5)
    check(time.monotonic() - started <= bound + 5, "back within the bound plus 5 s")
    case.wait_screen(r"error page 1/1")
    case.screenshot("stopped_responding")
    check("the game stopped responding: its scripts ran for more than 4 s without ending a frame "
          "(script_frame_seconds of the limits in conf/conf.json)." in case.log(), "the error says why")
    check("Error : mruby: script code ran 4 s without ending its frame; the interpreter is stopped." in case.log(),
          "the stop is logged")
    next_project_plays(case)
    check(case.stop_player() == 0, "exit 0")


# A settings file the player cannot use: no file, or one that is no JSON
# (its reason with the parser's line and column).
SETTINGS_FAULTS = [
    ("missing", None, "conf/conf.json is missing (looked for resources/conf/conf.json and conf/conf.json)."),
    ("not_json", '{\n  "base_url": "http://127.0.0.1:1"\n  "allowed_hosts": []\n}\n',
     "conf/conf.json is no JSON: Line 3, Column 3: Missing ',' or '}' in object declaration."),
]


def settings_errors(case):
    return [line for line in case.log().splitlines() if line.startswith("Error : ") and "conf/conf.json" in line]


def case_settings_file(case):
    """A settings file that is missing or no JSON: one Error line naming it
    and why; the start menu's first screen shows that reason, the list's
    status names the file, and a project of -p fails naming the file, not the
    service. Nothing is asked of the service."""
    service = menu_service(case)
    conf = os.path.join(case.resources, "conf", "conf.json")
    for what, text, reason in SETTINGS_FAULTS:
        if text is None:
            os.remove(conf)
        else:
            with open(conf, "w") as f:
                f.write(text)
        line = "Error : %s The player asks no service and the default limits hold." % reason
        case.start_player()
        case.wait_menu("error shown The player's settings")
        case.wait_screen(r"error page 1/1")
        case.screenshot(what)
        check(case.bright_in(16, 54, 600, 26) > 100, "%s: the reason is drawn" % what)
        check(settings_errors(case) == [line], "%s: one line naming the file and why: %s" % (what, settings_errors(case)))
        check(line in case.output(), "%s: the line also where the player was started" % what)
        case.click_button("close")
        case.wait_menu("list new failed")
        case.wait_screen(r"lists new page 1/1")
        case.screenshot(what + "_lists")
        raw, width = case.pixels()
        red = sum(1 for y in range(412, 436) for x in range(16, 788)
                  if near(tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]), (255, 120, 110), 40))
        check(red > 30, "%s: the status line says there is no service" % what)
        check(case.stop_player() == 0, "exit 0")

        case.start_player("-p", "1")
        case.wait_menu("error shown Error in project 1")
        case.wait_screen(r"error page 1/1")
        case.screenshot(what + "_project")
        check(case.bright_in(16, 54 + 26, 600, 26) > 100, "%s: the second line, the reason, is drawn" % what)
        check(settings_errors(case) == [line], "%s: the line once in the run: %s" % (what, settings_errors(case)))
        check("No answer from the service" not in case.log(), "%s: the service is not blamed" % what)
        check(case.stop_player() == 0, "exit 0")
    check(service.requests == [], "nothing asked of the service: %s" % service.requests)


# Each limit at its floor, then each far below it.
FLOORS = {"script_memory_bytes": 16 << 20, "script_frame_seconds": 1, "log_file_bytes": 65536,
          "image_pixels": 65536, "save_value_bytes": 65536}
TINY = {"script_memory_bytes": 1, "script_frame_seconds": 0.001, "log_file_bytes": 100, "image_pixels": 10000,
        "save_value_bytes": 10}


def case_limits_at_floors(case):
    """The start menu works whatever the limits say: at their floors and far
    below them (each logged, its default holding) its texts are drawn, its
    thumbnails and placeholder shown, the readme pages and a project opened
    from it is kept among the recent ones."""
    service = menu_service(case)
    case.serve("api/projects.json", json.dumps(NEW[:7] + [{"id": 18, "title": "No picture"}]))
    for name, limits in (("floors", FLOORS), ("tiny", TINY)):
        case.write_conf(service.base, limits=limits)
        case.start_player()
        case.wait_menu("list new 8 entries 0 skipped", 60)
        case.wait_screen(r"lists new page 1/1")
        case.screenshot(name)
        check_thumbs(case, [ORANGE] + COLORS[:6])
        check(near(case.pixel(*thumb_centre(7)), PLACEHOLDER), "%s: the placeholder is shown" % name)
        for index in range(8):
            x, y = thumb_centre(index)
            check(case.bright_in(x - 83, y + 53, 160, 24) > 30, "%s: cell %d's title is drawn" % (name, index))
        check(case.bright_in(16, 412, 300, 24) > 30, "%s: the status line is drawn" % name)
        case.click_button("readme")
        case.wait_screen(r"readme page 1/(\d+)")
        case.screenshot(name + "_readme")
        check(case.bright_in(16, 54, 500, 26) > 100, "%s: the readme's first line is drawn" % name)
        case.click_button("close")
        case.wait_screen(r"lists new page 1/1")
        case.click_button("project_12")
        case.wait_menu("open 12")
        check('"t:id":12' in saved_recent(case), "%s: project 12 is kept among the recent ones" % name)
        case.wait_screen(r"error page 1/1")
        log = case.log()
        check("memory budget" not in log and "refused" not in log, "%s: nothing of the menu's refused" % name)
        limit_errors = [line for line in log.splitlines() if line.startswith("Error : conf/conf.json limits.")]
        check(len(limit_errors) == (0 if limits is FLOORS else len(limits)),
              "%s: each value below its floor is logged, once: %s" % (name, limit_errors))
        check(case.stop_player() == 0, "exit 0")

# Each level a new Fiber, whose own call count starts again: only the native
# stack tells how deep it is.
NATIVE_RECURSION_SCRIPT = """
class Deep
  def to_s
    Fiber.new { "<#{self.class.new}>" }.resume
  end
end
game.on_init do
  Deep.new.to_s
  game.instance_variable_get(:@logger).log(:info, "recursion not stopped")
end
"""


def case_native_recursion(case):
    """A to_s that recurses through a new Fiber at each level ends the project
    on the error screen with SystemStackError, the reason on its first line
    and the repeated frames folded onto one page; the player lives on and
    the next project plays."""
    service = menu_service(case)
    case.write_conf(service.base)
    serve_project(case, 50, "Deep", NATIVE_RECURSION_SCRIPT)
    serve_project(case, 11, "Project 11", NEXT_PROJECT_SCRIPT)
    case.start_player("-p", "50")
    case.wait_menu("error shown Error in project 50 “Deep”", 60)
    case.wait_screen(r"error page 1/1")
    case.screenshot("native_recursion")
    log = case.log()
    check("Error : Exception info : stack level too deep (SystemStackError)\n" in log, "the reason comes first")
    check("recursion not stopped" not in case.user_log(), "the recursion was stopped")
    check(case.bright_in(16, 54, 600, 26 * 2) > 100, "the error is drawn")

# A code whose compile takes minutes: each new local variable is looked up
# among all those before it. Made at run time (some 600 KB).
SLOW_COMPILE_SCRIPT = "".join("v%d = 1\n" % i for i in range(60000)) + \
    'game.on_init { game.instance_variable_get(:@logger).log(:info, "compiled") }\n'


def busy_thread(pid, window=0.6, share=0.5):
    """The id of a thread besides the main one that kept a processor busy
    for `share` of a `window` of seconds (the script thread compiling)."""
    def times():
        found = {}
        for tid in os.listdir("/proc/%d/task" % pid):
            stat = read("/proc/%d/task/%s/stat" % (pid, tid))
            fields = stat[stat.rfind(")") + 2:].split()
            if tid != str(pid) and len(fields) > 12:
                found[tid] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        return found
    before = times()
    time.sleep(window)
    after = times()
    busy = [tid for tid in after if after[tid] - before.get(tid, after[tid]) >= share * window]
    return busy[0] if busy else None


def case_slow_compile(case):
    """A project whose code takes minutes to compile: meanwhile the window
    follows a resize and is drawn at its new size, and closing it
    mid-compile ends the player within 2 s, its logs complete. Under
    "script_frame_seconds" 3 the compile is stopped and the project ends on
    the error screen, which says why; the next project plays."""
    service = menu_service(case)
    # The code passes the default bound on a code's size: the bound is what is tried here.
    code_bytes = 1 << 20
    case.write_conf(service.base, limits={"script_frame_seconds": 600, "code_bytes": code_bytes})
    serve_project(case, 50, "Slow compile", SLOW_COMPILE_SCRIPT)
    serve_project(case, 11, "Project 11", NEXT_PROJECT_SCRIPT)
    case.start_player("-p", "50")
    case.wait_log("source = %s/api/projects/50/codes/5001.json" % service.base, 60)
    wait_until(lambda: busy_thread(case.process.pid), 60, "the script thread compiling")
    subprocess.run(["xdotool", "windowsize", case.window(), "640", "360"], env=case.env, check=True)
    case.wait_log("set_viewport 800, 450, 640, 360", 5)
    wait_until(lambda: (case.x_pixels().rgb(case.window()) or (b"", 0))[1] == 640, 5, "the window drawn at 640")
    case.screenshot("compiling")
    check(busy_thread(case.process.pid), "still compiling after the resize")
    started = time.monotonic()
    case.close_window()
    try:
        status = case.process.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the player did not end within 10 s of the close")
    took = time.monotonic() - started
    check(took <= 2, "the player ended %.1f s after the close" % took)
    check(status == 0, "exit 0, got %s" % status)
    check("User log: compiled" not in case.log(), "closed before the compile ended")
    ends_cleanly(case)

    bound = 3
    case.write_conf(service.base, limits={"script_frame_seconds": bound, "code_bytes": code_bytes})
    case.start_player("-p", "50")
    case.wait_menu("start 50", 60)
    case.wait_menu("error shown Error in project 50 “Slow compile”", bound + 30)
    case.wait_screen(r"error page 1/1")
    case.screenshot("compile_stopped")
    check("the game's code took more than 3 s to compile (script_frame_seconds of the limits in conf/conf.json)."
          in case.log(), "the error says why")
    check("Error : mruby: a compile ran 3 s without ending; the interpreter is stopped." in case.log(),
          "the stop is logged")
    check("mruby error:" not in case.log(), "no syntax error for the text the compile did not read")
    next_project_plays(case)
    check(case.stop_player() == 0, "exit 0")


def without_root_overrides(case):
    """The player as a program that file modes bind: root passes a read-only
    directory by, so as root it runs without the capabilities that let it."""
    if os.geteuid() != 0:
        return case.player_path
    wrapper = os.path.join(case.work, "zolta_bound_by_modes")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search -- '%s' \"$@\"\n"
                % case.player_path.replace("'", "'\\''"))
    os.chmod(wrapper, 0o755)
    return wrapper


def case_cache_read_only(case):
    """A cache directory that cannot be written: the service answers, and the
    error on the screen names the file that could not be stored and why, not
    a failed download; OK goes back to the lists."""
    service = menu_service(case)
    cache = os.path.join(case.work, "cache")
    os.makedirs(cache)
    os.chmod(cache, 0o555)
    case.player_path = without_root_overrides(case)
    try:
        case.start_player()
        case.wait_screen(r"lists new page 1/2")
        case.click_button("project_1")
        case.wait_menu("error shown Error in project 1.*")
        case.wait_screen(r"error page 1/1")
        case.screenshot("read_only")
        check(service.answered("/api/projects/1.json"), "the service answered the description")
        log = case.log()
        check("Error : download file cannot save. from_web = 1, source = %s/api/projects/1.json, "
              "local_path = cache/projects/project_1/datas/1.json, reason = Permission denied\n" % service.base in log,
              "the download's line names the file and the reason")
        check("Error : project download failed. \n" in log, "the project's own line stays")
        # Under the heading: what could not be stored, then the file and why.
        check(case.bright_in(16, 54, 500, 26) > 50 and case.bright_in(16, 80, 500, 26) > 50,
              "the error's two lines are drawn")
        check(os.listdir(cache) == [], "nothing was written in the cache")
        case.click_button("close")
        case.wait_screen(r"lists new page 1/2")
        check(case.stop_player() == 0, "exit 0")
    finally:
        os.chmod(cache, 0o755)


def note(case):
    """The pixels of the top line's message."""
    return ink(*case.pixels(), 100, 13, 260, 26)


def log_in(case, name, password):
    case.click_button("login")
    case.type_into_dialog(name)
    case.close_dialog()
    case.type_into_dialog(password)
    case.close_dialog()


def case_login_messages(case):
    """A refused name or password and a service that cannot be reached say
    different things, both in the error colour."""
    service = menu_service(case)
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    log_in(case, USER, "wrong_password")
    case.wait_menu("login refused")
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("refused")
    refused = note(case)
    check(case.bright_in(100, 13, 260, 26) > 30, "the refusal is drawn")
    service.stop()
    log_in(case, USER, PASSWORD)
    case.wait_menu("login failed")
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("unreachable")
    unreachable = note(case)
    check(case.bright_in(100, 13, 260, 26) > 30, "the failure is drawn")
    check(unreachable != refused, "two different messages")
    raw, width = case.pixels()
    reddish = sum(1 for y in range(13, 39) for x in range(100, 360)
                  if near(tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]), (255, 120, 110), 40))
    check(reddish > 30, "the message in the error colour")
    check("Error : login failed." in case.log(), "the failed request is logged")
    check(case.stop_player() == 0, "exit 0")


def case_local_mode_cached(case):
    """Local mode lists only the recent projects whose description is in the
    cache, and its button shows that it is on."""
    menu_service(case)
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    off = case.pixel(480, 12)
    # Nothing recent yet: an empty list, and no pager under it (where Next would be).
    case.click_button("local_mode")
    case.wait_menu("list recent 0 entries 0 not cached")
    case.wait_screen(r"lists recent page 1/1")
    case.screenshot("empty")
    raw, width = case.pixels()
    check(all(near(tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]), BACKGROUND)
              for y in range(432, 440) for x in range(300, 328)), "no pager under an empty list")
    case.click_button("local_mode")
    case.wait_screen(r"lists new page 1/2")
    case.click_button("project_1")
    case.wait_log("User log: sample shown hero")
    # The sample's own way back.
    case.mark()
    time.sleep(0.3)
    case.click(56, 24)
    case.wait_screen(r"lists new page 1/2")
    case.click_button("project_12")
    case.wait_screen(r"error page 1/1")
    case.click_button("close")
    case.wait_screen(r"lists new page 1/2")
    recent = [e["t:id"] for e in json.loads(saved_recent(case))]
    check(recent == [12, 1], "both are recent: %s" % recent)
    case.click_button("local_mode")
    case.wait_menu("list recent 1 entries 1 not cached")
    case.wait_screen(r"lists recent page 1/1")
    case.screenshot("local_mode")
    check_thumbs(case, [ORANGE])
    check(near(case.pixel(480, 12), LOCAL_ON, 10), "local mode on shows: %s" % (case.pixel(480, 12),))
    check(not near(off, LOCAL_ON, 60), "local mode off looks different: %s" % (off,))
    check(near(case.pixel(*thumb_centre(1)), BACKGROUND), "project 12 is not listed")
    check(case.stop_player() == 0, "exit 0")


def case_sample_lists(case):
    """The sample service as run.sh starts it: nine projects in two pages of
    New with their pictures, three popular ones, two of the sample user."""
    case.start_service()
    case.start_player()
    case.wait_menu("list new 9 entries 0 skipped")
    case.wait_screen(r"lists new page 1/2")
    case.screenshot("new_1")
    check_thumbs(case, [ORANGE])
    for index in range(1, 8):
        x, y = thumb_centre(index)
        check(not near(case.pixel(x - 60, y), (72, 78, 88), 8), "sample %d has its picture" % (index + 1))
    check(case.bright_in(16 + 194 * 2, 196, 160, 24) > 30, "titles are drawn")
    case.click_button("next")
    case.wait_screen(r"lists new page 2/2")
    case.screenshot("new_2")
    check(near(case.pixel(*thumb_centre(1)), BACKGROUND), "page 2 has one card")
    case.click_button("tab_hot")
    case.wait_menu("list hot 3 entries 0 skipped")
    case.wait_screen(r"lists hot page 1/1")
    case.screenshot("popular")
    log_in(case, "zolta", "zolta")
    case.wait_menu("login ok zolta")
    case.wait_screen(r"lists hot page 1/1")
    case.click_button("tab_my")
    case.wait_menu("list my 2 entries 0 skipped")
    case.wait_screen(r"lists my page 1/1")
    case.screenshot("mine")
    check(case.stop_player() == 0, "exit 0")


def drag(case, start, end, steps=10):
    run = lambda *words: subprocess.run(["xdotool"] + list(words), env=case.env, check=True)
    run("mousemove", "--window", case.window(), str(start[0]), str(start[1]))
    run("mousedown", "1")
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        run("mousemove", "--window", case.window(), str(x), str(y))
        time.sleep(0.03)
    run("mouseup", "1")


def steady(case, left, top, w, h, condition=lambda rows: True, seconds=10, what="the picture"):
    """The rectangle's ink once two captures a tenth of a second apart agree
    and meet `condition`."""
    def settled():
        first = ink(*case.pixels(), left, top, w, h)
        time.sleep(0.1)
        second = ink(*case.pixels(), left, top, w, h)
        return second if second == first and condition(second) else None
    return wait_until(settled, seconds, what)


def inked(rows):
    return sum(map(sum, rows)) > 0


def moves(case, left, top, w, h, pictures=3, seconds=10):
    """Whether the rectangle shows `pictures` different pictures within
    `seconds`, captured as fast as they come. Two captures a fixed time apart
    can agree on a sprite that moves (taken on either side of a turning point
    of a back and forth motion); a moving sprite cannot keep to fewer
    pictures for seconds, and one that stands still never shows a second."""
    seen = []
    deadline = time.monotonic() + seconds
    while len(seen) < pictures and time.monotonic() < deadline:
        picture = ink(*case.pixels(), left, top, w, h)
        if picture not in seen:
            seen.append(picture)
    return len(seen) >= pictures


def case_sample_projects(case):
    """Each sample opened from the start menu does what it shows, and its
    Menu button brings the start menu back."""
    case.start_service()
    case.start_player()
    case.wait_screen(r"lists new page 1/2")

    def play(project, shown):
        if project == 9:
            case.click_button("next")
            case.wait_screen(r"lists new page 2/2")
        case.click_button("project_%d" % project)
        case.wait_log("User log: sample " + shown)
        time.sleep(0.5)

    def back():
        case.mark()
        case.click(56, 24)
        case.wait_screen(r"lists new page 1/2")

    play(1, "shown hero")
    before = case.pixels()
    case.click(320, 240)
    case.wait_log("User log: sample clicked 1 to 336 208")
    wait_until(lambda: near(case.pixel(395, 240), rgb(ORANGE), 10) and near(case.pixel(293, 240), BACKGROUND),
               5, "the hero 48 pixels to the right")
    case.screenshot("hero_moved")
    check(case.pixels() != before, "the picture changed")
    back()

    play(2, "text shown")
    case.click(630, 270)
    case.wait_log("User log: sample text clicks 1")
    case.screenshot("texts")
    back()

    play(3, "motion shown")
    case.screenshot("motion")
    check(moves(case, 40, 70, 700, 64), "the slider moves")
    check(moves(case, 60, 210, 110, 110), "the spinner turns")
    check(moves(case, 300, 190, 150, 150), "the pulser grows and shrinks")
    back()

    play(4, "animation shown")
    check(moves(case, 120, 90, 192, 192), "the walker's cells change")
    case.click(216, 186)
    case.wait_log("User log: sample animation fast")
    case.screenshot("animation")
    back()

    play(5, "collision shown")
    case.wait_log("User log: sample collision hit 2", seconds=10)
    case.screenshot("collision")
    back()

    play(6, "scenes title")
    case.click(400, 282)
    case.wait_log("User log: sample scenes field 1")
    time.sleep(0.3)
    case.screenshot("second_scene")
    case.click(400, 352)
    wait_until(lambda: case.user_log().count("sample scenes title") == 2, 10, "the title scene again")
    back()

    play(7, "message shown")
    case.click(400, 152)
    case.wait_log("User log: sample message said 1")
    message = (100, 290, 500, 30)
    first = steady(case, *message, condition=lambda rows: case.bright_in(*message) > 100, what="the message drawn")
    case.screenshot("message")
    check("sample message closed" not in case.log(), "the message waits for a click")
    # A click while the window is closing is dropped with it: the second
    # message is waited for before the click that closes it.
    case.click(400, 330)
    steady(case, *message, condition=lambda rows: rows != first and case.bright_in(*message) > 100,
           what="the second message drawn")
    case.click(400, 330)
    case.wait_log("User log: sample message closed 1")
    back()

    play(8, "save loaded 0")
    case.click(320, 312)
    case.wait_log("User log: sample save count 1")
    case.click(320, 312)
    case.wait_log("User log: sample save count 2")
    check(case.stop_player() == 0, "exit 0")
    # The count survives the end of the player.
    case.start_player("-p", "8")
    case.wait_log("User log: sample save loaded 2")
    time.sleep(0.3)
    case.screenshot("saved")
    back()

    play(9, "drag shown")
    drag(case, (400, 220), (600, 320))
    case.wait_log("User log: sample drag end 560 290")
    wait_until(lambda: near(case.pixel(600, 320), (120, 230, 140), 10), 10, "the box where it was dropped")
    case.screenshot("dragged")
    back()
    check("Error" not in case.user_log(), "no sample reported an error: " + case.user_log()[-500:])
    check(case.stop_player() == 0, "exit 0")


def blank_png(side):
    """A side x side transparent RGBA PNG in some 1 MB for 16384: the rows are
    compressed in equal blocks, each after a full flush, so that one block's
    output stands for all of them."""
    rows = b"\0" * (1 + 4 * side) * 256
    count = side // 256
    compressor = zlib.compressobj(9)
    first = compressor.compress(rows) + compressor.flush(zlib.Z_FULL_FLUSH)
    middle = compressor.compress(rows) + compressor.flush(zlib.Z_FULL_FLUSH)
    last = compressor.compress(rows) + compressor.flush(zlib.Z_FINISH)
    checksum = 1
    for _ in range(count):
        checksum = zlib.adler32(rows, checksum)
    stream = first + middle * (count - 2) + last[:-4] + struct.pack(">I", checksum)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", stream) + chunk(b"IEND", b"")


def grey_jpeg(width, height):
    """A baseline greyscale JPEG, flat mid-grey: under Huffman tables of one
    code each, every 8 x 8 block is two bits (a DC difference of 0 and an end
    of block), some 100 KB for 5000 x 5000."""
    def segment(marker, data):
        return b"\xff" + marker + struct.pack(">H", len(data) + 2) + data

    one_code = bytes([1] + [0] * 15) + b"\0"
    bits = ((width + 7) // 8) * ((height + 7) // 8) * 2
    # Zero bits for the blocks, the last byte padded with ones.
    data = b"\0" * (bits // 8) + (bytes([0xFF >> (bits % 8)]) if bits % 8 else b"")
    return (b"\xff\xd8" + segment(b"\xdb", b"\0" + b"\x01" * 64) +
            segment(b"\xc0", struct.pack(">BHHBBBB", 8, height, width, 1, 1, 0x11, 0)) +
            segment(b"\xc4", b"\x00" + one_code) + segment(b"\xc4", b"\x10" + one_code) +
            segment(b"\xda", bytes([1, 1, 0, 0, 63, 0])) + data + b"\xff\xd9")


def memory_kb(pid, field):
    """A VmRSS or VmHWM line of the process's status, in KB; 0 once it has ended."""
    for line in read("/proc/%d/status" % pid).splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


# What the player may take with every big image refused, and where the case
# stops it: the whole decoding of the 16384 x 16384 one takes some 3 GB.
MEMORY_KB = 1024 * 1024


def case_big_images(case):
    """A project with a 16384 x 16384 PNG and a 5000 x 5000 JPEG, both over
    the default pixel budget, and a small PNG: each big one is refused from
    its header with its Error line, the game draws the small one and plays
    on, and the player's memory stays modest."""
    case.start_service()
    with open(os.path.join(case.tree, "materials", "sheet.png"), "wb") as f:
        f.write(blank_png(16384))
    with open(os.path.join(case.tree, "materials", "photo.jpg"), "wb") as f:
        f.write(grey_jpeg(5000, 5000))
    materials = [{"id": 6110 + i, "name": name, "filetype": kind, "image_url": "{base}/materials/" + file}
                 for i, (name, kind, file) in enumerate([("sheet", "png", "sheet.png"), ("photo", "jpg", "photo.jpg"),
                                                         ("hero", "png", "hero.png")])]
    case.serve("api/projects/61.json", json.dumps({"title": "Big images", "category_id": 1,
                                                   "screen": {"width": 640, "height": 480},
                                                   "codes": [{"id": 6101}], "materials": materials}))
    case.serve("api/projects/61/codes/6101/start.rb", """
game.loading do |loader|
  loader.add(:sheet, "sheet")
  loader.add(:photo, "photo")
  loader.add(:hero, "hero")
end

game.on_init do
  scene(:field) do |field|
    field.add(:image, {:name => :sheet, :texture => :sheet, :position => [0, 0]})
    field.add(:image, {:name => :photo, :texture => :photo, :position => [64, 0]})
    field.add(:image, {:name => :hero, :texture => :hero, :position => [288, 208]})
    logger = game.instance_variable_get(:@logger)
    logger.log(:info, "big images shown")
    field.event(:hero, :on_click) { logger.log(:info, "big images clicked") }
  end
  scene_change(:field)
end
""")
    player = case.start_player("-p", "61")

    def within_memory(condition):
        def checked():
            if memory_kb(player.pid, "VmRSS") > 2 * MEMORY_KB:
                player.kill()
                end_process(player, 10)
                raise Failure("the player took over %d MB: stopped" % (2 * MEMORY_KB // 1024))
            return condition()
        return checked

    wait_until(within_memory(lambda: "User log: big images shown" in case.log()), 120, "the game's first scene")
    orange = lambda pixel: pixel[0] > 200 and 100 < pixel[1] < 180 and pixel[2] < 60
    wait_until(within_memory(lambda: orange(case.pixel(320, 240))), 10,
               "the small material drawn (%s)" % (case.pixel(320, 240),))
    case.screenshot("drawn")
    log = case.log()
    for loader, side in (("png", 16384), ("jpg", 5000)):
        line = ("Error : Bitmap_loader_%s: refused an image of %d x %d pixels, beyond the size limit of 16777216 "
                "pixels (image_pixels)" % (loader, side, side))
        check(line in log, "refused with its line: " + line)
    for material in (6110, 6111):
        check(re.search(r"Error : image cannot be decoded\. file_name = \S*material_%d\S*, reason = an image of"
                        % material, log), "material %d named as not decoded" % material)
    check("material_6112" not in "".join(re.findall(r"Error : .*", log)), "the small material loads")
    case.click(320, 240)
    wait_until(within_memory(lambda: "User log: big images clicked" in case.log()), 10, "the game playing on")
    peak = memory_kb(player.pid, "VmHWM")
    check(0 < peak < MEMORY_KB, "the player's memory stayed below %d MB: %d MB" % (MEMORY_KB // 1024, peak // 1024))
    check(case.stop_player() == 0, "exit 0")
# ---- the logs ----

LOG_CAP = 1 << 20
LOG_RESERVE = 256 * 1024
# The user log's; Log.txt and the system log keep a reserve for the engine's own warnings and errors.
CAP_LINE = ("Warn : this log file has reached its cap of %d bytes for the run (limits.log_file_bytes); the rest of "
            "this run's lines are dropped\n" % LOG_CAP).encode()
ENGINE_CAP_LINE = CAP_LINE[:-1] + b", but for the engine's own warnings and errors up to %d bytes\n" % LOG_RESERVE
DROPPED = re.compile(rb"Warn : this run's lines dropped at the log file cap of %d bytes \(limits.log_file_bytes\): "
                     rb"(\d+)\n" % LOG_CAP)
LOG_FILES = ("Log.txt", os.path.join("log", "log.txt"), os.path.join("log", "log_user_0.txt"))


def cap_line_of(name):
    return CAP_LINE if name.endswith("log_user_0.txt") else ENGINE_CAP_LINE


def past_the_cap(name, rest):
    """What a file holds after its cap line: the engine's warnings and
    errors (none in the user log), then the count of the lines dropped."""
    dropped = DROPPED.search(rest)
    check(dropped and dropped.end() == len(rest), "%s: the count of dropped lines ends the file: %r" %
          (name, rest[-200:]))
    notices = rest[:dropped.start()].decode("utf-8", "replace").splitlines()
    check(len(rest[:dropped.start()]) <= (0 if name.endswith("log_user_0.txt") else LOG_RESERVE),
          "%s: %d bytes past the cap" % (name, dropped.start()))
    check(all(re.match(r"(Warn|Error|Fatal) : (?!User log: )", line) for line in notices if
              re.match(r"[A-Z][a-z]+ : ", line)), "%s: nothing but the engine's warnings and errors past the cap: %r" %
          (name, notices[:5]))
    return notices, int(dropped.group(1))
FLOOD_PROJECT = 52
FLOOD_LINE = 10 * 1024
# Twice the cap's worth, then the bomb stops itself and paints the screen.
FLOOD_LINES = 2 * LOG_CAP // FLOOD_LINE
FLOOD = """game.on_init do
  scene(:flood) do |flood|
    logger = game.instance_variable_get(:@logger)
    text = "x" * %d
    count = 0
    bomb = flood.add(:collision, {:name => :bomb})
    bomb.event(:on_step) do
      if count < %d
        20.times do
          count += 1
          logger.log(:info, "flood #{count} #{text}") if count <= %d
        end
        if count >= %d
          done = flood.add(:image, {:no_name => true, :color => [255, 128, 0, 255]})
          done.set_dest_size(800, 450)
          done.set_center_offset(0, 0)
          done.set_center_position(0, 0)
        end
      end
    end
  end
  scene_change(:flood)
end
""" % (FLOOD_LINE, FLOOD_LINES, FLOOD_LINES, FLOOD_LINES)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def case_log_flood(case):
    """A project that logs twice a small cap's worth of 10 KiB lines: each of
    the three log files stops at the cap with one line that says so, ends
    with the count of the lines it dropped, and the game plays on."""
    service = case.start_service()
    case.write_conf(service.base, limits={"log_file_bytes": LOG_CAP})
    case.serve("api/projects/%d.json" % FLOOD_PROJECT,
               '{"screen": {"width": 800, "height": 450}, "codes": [{"id": %d01}]}' % FLOOD_PROJECT)
    case.serve("api/projects/%d/codes/%d01/start.rb" % (FLOOD_PROJECT, FLOOD_PROJECT), FLOOD)
    case.start_player("-p", str(FLOOD_PROJECT))
    orange = lambda pixel: pixel[0] > 200 and 100 < pixel[1] < 160 and pixel[2] < 60
    wait_until(lambda: case.window_size() == (800, 450) and orange(case.pixel(400, 225)), 60,
               "the screen the bomb paints when it has logged its lines")
    case.screenshot("flooded")
    check(case.stop_player() == 0, "exit 0")
    for name in LOG_FILES:
        data = read_bytes(os.path.join(case.work, name))
        cap_line = cap_line_of(name)
        check(data.count(cap_line) == 1, "%s: one cap line, not %d" % (name, data.count(cap_line)))
        written, rest = data.split(cap_line)
        check(len(written) <= LOG_CAP, "%s: %d bytes before the cap line" % (name, len(written)))
        _, dropped = past_the_cap(name, rest)
        check(dropped > 0, "%s: lines dropped" % name)
        print("%s: %d bytes, %d lines dropped" % (name, len(data), dropped))
        flood = re.findall(rb"^Info : (?:User log: )?flood (\d+) x+$", written, re.M)
        check(flood, "%s: the flood's lines before the cap" % name)
        check([int(n) for n in flood] == list(range(1, len(flood) + 1)), "%s: the flood's lines in order" % name)
        if name.endswith("log_user_0.txt"):
            # The user log takes the project's lines alone.
            check(len(flood) + dropped == FLOOD_LINES,
                  "every one of the %d lines written or counted: %d and %d" % (FLOOD_LINES, len(flood), dropped))


FLOOD_THEN_RAISE = """game.on_init do
  logger = game.instance_variable_get(:@logger)
  text = "x" * %d
  (1..%d).each { |n| logger.log(:error, "flood #{n} #{text}") }
  raise "the flood is over"
end
""" % (FLOOD_LINE, FLOOD_LINES)


def case_log_flood_then_error(case):
    """A project that logs twice a small cap's worth of lines at Error and
    then raises: past the cap Log.txt still takes the engine's line of the
    script error, the game's own lines are counted, and log/log.txt holds
    the same lines as Log.txt."""
    service = menu_service(case)
    case.write_conf(service.base, limits={"log_file_bytes": LOG_CAP})
    serve_project(case, FLOOD_PROJECT, "Flood then raise", FLOOD_THEN_RAISE)
    case.start_player("-p", str(FLOOD_PROJECT))
    # The last line of the engine's report of the script error.
    error = "Exception info : the flood is over (RuntimeError)"
    wait_until(lambda: error in case.log(), 60, "the script error in Log.txt")
    check(case.stop_player(seconds=30) == 0, "exit 0")
    data = read_bytes(os.path.join(case.work, "Log.txt"))
    check(data.count(ENGINE_CAP_LINE) == 1, "one cap line")
    written, rest = data.split(ENGINE_CAP_LINE)
    notices, dropped = past_the_cap("Log.txt", rest)
    check(notices[:1] == ["Error : " + error], "the script error past the cap: %r" % notices[:5])
    flood = len(re.findall(rb"^Error : User log: flood \d+ x+$", written, re.M))
    check(flood > 0 and flood + dropped >= FLOOD_LINES, "the flood's lines written or counted: %d and %d" %
          (flood, dropped))
    check(read_bytes(os.path.join(case.work, "log", "log.txt")) == data, "log/log.txt holds what Log.txt holds")


def case_logs_alike(case):
    """log/log.txt holds every engine line of the run, as Log.txt does: the
    first (a bad limit's among them, before the system log opens) and the
    last (the allocation summary, after it has gone)."""
    service = menu_service(case)
    case.write_conf(service.base, limits={"image_pixels": "many"})
    case.start_player()
    case.wait_screen(r"lists new page 1/2")
    check(case.stop_player() == 0, "exit 0")
    log = case.log()
    check(log.startswith("Info : system start\n"), "Log.txt starts with the run's first line")
    check(re.search(r"^Error : .*image_pixels", log, re.M), "the bad limit logged")
    ends_cleanly(case)


def case_huge_old_log(case):
    """A working directory with the 4 GiB user log of an older player that
    logged without end (a sparse file): the player starts to the start menu
    as usual, the rotation moves that file up to log_user_1.txt as it is
    (the same file, still sparse: nothing read or copied), every older run's
    log one place up, and the oldest goes."""
    menu_service(case)
    folder = os.path.join(case.work, "log")
    os.makedirs(folder)
    names = [os.path.join(folder, "log_user_%d.txt" % i) for i in range(10)]
    runs = [b""] + [("Info : the run %d starts before this one\n" % i).encode() * (i * 100) for i in range(1, 10)]
    for name, run in zip(names[1:], runs[1:]):
        with open(name, "wb") as f:
            f.write(run)
    head = b"Info : the start of a long run\n" + b"y" * 4096
    size = (4 << 30) + 12345
    with open(names[0], "wb") as f:
        f.write(head)
        f.truncate(size)
    huge = os.stat(names[0])
    # Its Log.txt and system log are as large: the first line and the
    # rotation empty them.
    for name in LOG_FILES[:2]:
        with open(os.path.join(case.work, name), "wb") as f:
            f.truncate(size)

    def bounded():
        # A player that read or copied the file fails here at once instead of
        # taking gigabytes of memory and disk: it maps some 2 GiB of address
        # space (thread stacks, the graphics driver) and writes small files.
        resource.setrlimit(resource.RLIMIT_AS, (4 << 30, resource.RLIM_INFINITY))
        resource.setrlimit(resource.RLIMIT_FSIZE, (256 << 20, resource.RLIM_INFINITY))
    case.start_player(keep_logs=True, preexec_fn=bounded)
    case.wait_screen(r"lists new page 1/2")
    moved = os.stat(names[1])
    check((moved.st_dev, moved.st_ino) == (huge.st_dev, huge.st_ino), "log_user_1.txt is the file log_user_0.txt was")
    check(moved.st_size == size, "log_user_1.txt: %d bytes, not %d" % (moved.st_size, size))
    check(moved.st_blocks * 512 < 1 << 20, "log_user_1.txt still sparse: %d blocks" % moved.st_blocks)
    with open(names[1], "rb") as f:
        check(f.read(len(head)) == head, "log_user_1.txt starts as log_user_0.txt did")
    for i in range(2, 10):
        check(read_bytes(names[i]) == runs[i - 1], "log_user_%d.txt holds what log_user_%d.txt held" % (i, i - 1))
    check(all(os.path.getsize(os.path.join(case.work, name)) < 1 << 20 for name in LOG_FILES),
          "this run's logs are new: %s" % [os.path.getsize(os.path.join(case.work, name)) for name in LOG_FILES])
    check(case.stop_player() == 0, "exit 0")
    ends_cleanly(case)


CASES = {name[5:]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--artifacts")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    case = Case(args.case, os.path.abspath(args.player), args.artifacts)
    try:
        CASES[args.case](case)
    except Failure as failure:
        print("FAILED %s: %s (working directory %s)" % (args.case, failure, case.work))
        if case.process is not None:
            status = case.process.poll()
            print("the player: %s" % ("running" if status is None else "ended with status %d" % status))
            if status is None:
                print_stacks(case.process.pid)
        print(case.log()[-3000:])
        print(case.user_log()[-2000:])
        print(case.output()[-2000:])
        return 1
    finally:
        case.close()
    print("PASSED %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Where the player's start-up goes: runs it once under strace (only the
system calls named below stop it, through seccomp) with the pixel poller of
startup_poll.py, and prints the milestones of its way to the start menu's
first frame, each with the milliseconds from exec and from the milestone
before. The milestones are the first system call of each kind (a file
opened, a log line written, a socket connected) and the first present (a
preloaded XShmPutImage stamps each, present_stamps.c); the first frame is
the poller's, and the presents before it are counted. strace slows every
traced call a little: the shares matter, not the sum.

  startup_trace.py WORKDIR PROGRAM [ARGS...]
  startup_trace.py --medians FILE   (the medians of the runs printed into FILE)
"""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup_poll  # noqa: E402

# (name, pattern of the strace line), in the order a start goes through them.
MILESTONES = [
    ("main entered", r'write\(\d+, "Info : system start'),
    ("SDL video init", r'connect\(\d+, \{sa_family=AF_UNIX, sun_path=@?"/tmp/\.X11-unix/'),
    ("EGL init", r'openat\(.*egl_vendor\.d'),
    ("Mesa driver", r'openat\(.*swrast_dri\.so'),
    ("shaders", r'openat\(.*resources/shaders/'),
    ("renderer up", r'write\(\d+, "Info : size setted'),
    ("root scene init", r'write\(\d+, "Debug : Game_escape_root_scene init\(\) start'),
    ("fonts", r'openat\(.*/etc/fonts/fonts\.conf'),
    ("project player", r'write\(\d+, "Debug : Game_basic_root_scene post_change_subscene'),
    ("system resources", r'openat\(.*system/datas/data_list\.txt'),
    ("description", r'openat\(.*start_menu/datas/game_init\.txt'),
    ("window fitted", r'write\(\d+, "Debug : window rotation'),
    ("codes", r'openat\(.*start_menu/codes/start\.rb'),
    ("basic library", r'openat\(.*zolta_mruby/zolta_basic\.rb'),
    ("script runs", r'write\(\d+, "Info : loader_add_internal'),
    ("textures", r'write\(\d+, "Debug : restore_device\(\)'),
    ("menu built", r'write\(\d+, "Info : scene_change end'),
    ("list request", r'connect\(\d+, \{sa_family=AF_INET'),
]
TRACED = "execve,openat,connect,write"
LINE = re.compile(r"^(\d+) +(\d+\.\d+) (.*)$")


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as listed:
            return [int(word) for word in listed.read().split()]
    except OSError:
        return []


def milestones(trace_path):
    found = {}
    start = None
    with open(trace_path, errors="replace") as trace:
        for line in trace:
            match = LINE.match(line)
            if not match:
                continue
            stamp, call = float(match.group(2)), match.group(3)
            if start is None and call.startswith("execve("):
                start = stamp
            for name, pattern in MILESTONES:
                if name not in found and re.search(pattern, call):
                    found[name] = stamp
    return start, found


def build_stamps(work):
    library = os.path.join(work, "present_stamps.so")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "present_stamps.c")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"], check=True)
    return library


def print_medians(path):
    at, since, order, presents = {}, {}, [], []
    with open(path) as runs:
        for line in runs:
            words = line.split()
            if line.startswith("presents before"):
                presents.append(float(words[-1]))
            elif len(words) >= 3:
                name = " ".join(words[:-2])
                if name not in at:
                    order.append(name)
                    at[name], since[name] = [], []
                at[name].append(float(words[-2]))
                since[name].append(float(words[-1]))
    order.sort(key=lambda name: statistics.median(at[name]))
    print("%-18s %8s %8s   (ms from exec, from the milestone before; medians)" % ("", "at", "since"))
    for name in order:
        print("%-18s %8.1f %8.1f" % (name, statistics.median(at[name]), statistics.median(since[name])))
    if presents:
        print("presents before the first frame: %g" % statistics.median(presents))


def main():
    if sys.argv[1] == "--medians":
        print_medians(sys.argv[2])
        return 0
    work, program = sys.argv[1], sys.argv[2:]
    stamps_path = os.path.join(work, "present_stamps.txt")
    if os.path.exists(stamps_path):
        os.unlink(stamps_path)
    environment = ["-E", "LD_PRELOAD=" + build_stamps(work), "-E", "PRESENT_STAMPS_FILE=" + stamps_path]
    display = startup_poll.x11.XOpenDisplay(None)
    if not display:
        print("no display", file=sys.stderr)
        return 2
    root = startup_poll.x11.XDefaultRootWindow(display)
    trace_path = tempfile.mktemp(prefix="startup-trace-", dir=work)
    command = (["strace", "-f", "--seccomp-bpf", "-ttt", "-s", "96", "-e", "trace=" + TRACED, "-o", trace_path] +
               environment + program)
    process = subprocess.Popen(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frame = None
    try:
        begun = time.monotonic()
        while time.monotonic() - begun < 60 and process.poll() is None:
            if startup_poll.bright_pixels(display, root) > 20:
                frame = time.time()
                break
    finally:
        # SIGTERM to strace would leave the player running: end the player, strace's child.
        for child in children(process.pid):
            try:
                os.kill(child, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    start, found = milestones(trace_path)
    if start is None or frame is None:
        print("no exec or no first frame", file=sys.stderr)
        return 1
    presents = []
    if os.path.exists(stamps_path):
        with open(stamps_path) as stamps:
            presents = [float(line) for line in stamps if line.strip()]
    if presents:
        found["first present"] = presents[0]
    found["first frame"] = frame
    last = start
    for name, stamp in sorted(found.items(), key=lambda item: item[1]):
        print("%-18s %8.1f %8.1f" % (name, (stamp - start) * 1000, (stamp - last) * 1000))
        last = stamp
    print("presents before the first frame: %d" % sum(1 for stamp in presents if stamp <= frame))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The idle start menu's processor use: the player on an Xvfb of its own
(the end-to-end cases' X_server), in a fresh working directory, until the menu has drawn its first
screen and settled; then its CPU time over the measured seconds from
/proc/<pid>/stat (every thread of the process) and /proc/<pid>/task/*/stat
(split into the main thread, llvmpipe's rasteriser threads and the rest),
the frames it presented meanwhile and the passes of its main loop (a pass
steps the scripts once; an unchanged frame is not presented)
(frame_counter.so). Rounds alternate
between the paced default (ZOLTA_FPS unset) and unpaced (ZOLTA_FPS=0).

  idle_cpu.py PLAYER ROOT CONF SHIM SECONDS ROUNDS
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from player_e2e import X_server  # noqa: E402


def cpu_ticks(stat_path):
    with open(stat_path) as f:
        text = f.read()
    # The name may hold blanks: the fields start after its closing parenthesis.
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, int(fields[11]) + int(fields[12])


def sample(pid, counter):
    _, whole = cpu_ticks("/proc/%d/stat" % pid)
    parts = {"main": 0, "llvmpipe": 0, "other": 0}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            name, ticks = cpu_ticks("/proc/%d/task/%s/stat" % (pid, tid))
        except OSError:
            continue
        key = "main" if int(tid) == pid else ("llvmpipe" if name.startswith("llvmpipe") else "other")
        parts[key] += ticks
    with open(counter, "rb") as f:
        swaps, reads, passes = struct.unpack("<QQQ", f.read(24).ljust(24, b"\0"))
    return time.monotonic(), whole, parts, swaps + reads, passes


def run(player, root, conf, shim, seconds, pace, display):
    work = tempfile.mkdtemp(prefix="zlt_idle_")
    try:
        os.makedirs(os.path.join(work, "resources", "conf"))
        for part in ("shaders", "zolta_mruby", "system", "text"):
            os.symlink(os.path.join(root, "resources", part), os.path.join(work, "resources", part))
        shutil.copy(conf, os.path.join(work, "resources", "conf", "conf.json"))
        counter = os.path.join(work, "frames")
        env = dict(os.environ, LD_PRELOAD=shim, ZLT_FRAME_COUNTER=counter, SDL_AUDIODRIVER="dummy",
                   DISPLAY=display)
        env.pop("ZOLTA_FPS", None)
        if pace is not None:
            env["ZOLTA_FPS"] = pace
        process = subprocess.Popen([player], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            log = os.path.join(work, "Log.txt")
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                if os.path.exists(log) and "User log: start_menu screen " in open(log, errors="replace").read():
                    break
                if process.poll() is not None:
                    tail = open(log, errors="replace").read()[-1500:] if os.path.exists(log) else "(no Log.txt)"
                    raise RuntimeError("the player ended (status %d) before the menu showed:\n%s" %
                                       (process.returncode, tail))
                time.sleep(0.1)
            else:
                raise RuntimeError("no menu screen within 60 s")
            # Thumbnails, the first second's label and caches settle.
            time.sleep(3)
            t0, c0, p0, f0, n0 = sample(process.pid, counter)
            time.sleep(seconds)
            t1, c1, p1, f1, n1 = sample(process.pid, counter)
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        wall = t1 - t0
        cores = {k: (p1[k] - p0[k]) / TICK / wall for k in p0}
        return (c1 - c0) / TICK / wall, cores, (f1 - f0) / wall, (n1 - n0) / wall
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    player, root, conf, shim = sys.argv[1:5]
    seconds, rounds = float(sys.argv[5]), int(sys.argv[6])
    modes = [("paced (ZOLTA_FPS unset)", None), ("unpaced (ZOLTA_FPS=0)", "0")]
    results = {name: [] for name, _ in modes}
    server = X_server()
    try:
        run_rounds(player, root, conf, shim, seconds, rounds, modes, results, server.display)
    finally:
        server.stop()
    report(rounds, modes, results)


def run_rounds(player, root, conf, shim, seconds, rounds, modes, results, display):
    for round_number in range(1, rounds + 1):
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print("round %d: load %s" % (round_number, load), flush=True)
        order = modes if round_number % 2 else list(reversed(modes))
        for name, pace in order:
            total, cores, fps, passes = run(player, root, conf, shim, seconds, pace, display)
            results[name].append((total, cores, fps, passes))
            print("  %-24s %.3f cores (main %.3f, llvmpipe %.3f, other %.3f), %.1f frames presented/s, "
                  "%.1f passes/s" % (name, total, cores["main"], cores["llvmpipe"], cores["other"], fps, passes),
                  flush=True)


def report(rounds, modes, results):
    def median(values):
        values = sorted(values)
        n = len(values)
        return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2

    print("\n%-24s %8s %8s %9s %8s %12s %9s" % ("median of %d rounds" % rounds, "cores", "main", "llvmpipe", "other",
                                                "presented/s", "passes/s"))
    for name, _ in modes:
        rows = results[name]
        print("%-24s %8.3f %8.3f %9.3f %8.3f %12.1f %9.1f" % (
            name, median([r[0] for r in rows]), median([r[1]["main"] for r in rows]),
            median([r[1]["llvmpipe"] for r in rows]), median([r[1]["other"] for r in rows]),
            median([r[2] for r in rows]), median([r[3] for r in rows])))
    print("presented/s: frames put to the window; passes/s: main-loop passes (one script frame each)")
    print("target: at most 0.25 of a core paced")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Rounds of the download benchmark, run by http_download.sh.

Each round runs every program on every scheme once as a whole process, in an
order that alternates from round to round, and takes its wall time and its
peak resident set size. Prints the medians.
"""
import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time


def measured(command):
    """Wall seconds, peak RSS (KiB) and exit code of one whole process, and its output.

    The peak comes from GNU time, a small process that forks and execs the
    program: the kernel's peak of a child counts what it held before its exec
    too, and a child forked from this interpreter would start above the
    programs' own peaks.
    """
    with tempfile.NamedTemporaryFile("r") as rss_file:
        start = time.perf_counter()
        process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file.name] + command,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        lines = rss_file.read().split()
    peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return wall, peak, process.returncode, process.stdout.decode()


def instructions(command):
    """Instructions one whole process runs (every thread), counted by callgrind."""
    process = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = re.search(r"Collected : (\d+)", process.stderr.decode())
    return int(found.group(1)) if found and process.returncode == 0 else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--plain", required=True, help="base URL over plain HTTP")
    parser.add_argument("--tls", required=True, help="base URL over TLS")
    parser.add_argument("--ca", required=True)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--parallel", type=int, default=10)
    parser.add_argument("--size", type=int, default=102400)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--callgrind", action="store_true", help="also count each side's instructions")
    args = parser.parse_args()

    def client(base, count, parallel):
        return [args.client, base, str(count), str(parallel), str(args.size)]

    def curl(base, count, parallel, close):
        command = ["curl", "-s", "--fail", "--parallel", "--parallel-max", str(parallel), "--cacert", args.ca,
                   "-w", "%{size_download}\\n"]
        if close:
            command += ["-H", "Connection: close"]
        for i in range(count):
            command += ["-o", os.devnull, "%s/f%d.bin" % (base, i)]
        return command

    programs = [
        ("client", lambda base, count, parallel: client(base, count, parallel)),
        ("curl, a connection each", lambda base, count, parallel: curl(base, count, parallel, True)),
        ("curl, connections reused", lambda base, count, parallel: curl(base, count, parallel, False)),
    ]
    schemes = [("plain", args.plain), ("TLS", args.tls)]

    def check(name, code, out, count):
        if code != 0:
            raise SystemExit("%s failed with %d" % (name, code))
        if name.startswith("curl"):
            sizes = [int(line) for line in out.split()]
            if len(sizes) != count or any(size != args.size for size in sizes):
                raise SystemExit("%s: downloads incomplete: %s" % (name, sizes))

    walls = {}
    rss = {}
    rss_one = {}
    print("load before: %.2f %.2f %.2f" % os.getloadavg())
    for program, make in programs:
        for scheme, base in schemes:
            # Warm-up, and the peak RSS of one download alone.
            _, peak, code, out = measured(make(base, 1, 1))
            check(program, code, out, 1)
            rss_one[(program, scheme)] = peak
    for round_index in range(args.rounds):
        order = programs if round_index % 2 == 0 else list(reversed(programs))
        for scheme, base in (schemes if round_index % 4 < 2 else list(reversed(schemes))):
            for program, make in order:
                wall, peak, code, out = measured(make(base, args.count, args.parallel))
                check(program, code, out, args.count)
                walls.setdefault((program, scheme), []).append(wall)
                rss.setdefault((program, scheme), []).append(peak)
    print("load after: %.2f %.2f %.2f" % os.getloadavg())

    print("%d downloads of %d bytes, at most %d in flight, bodies discarded; medians of %d alternating rounds"
          % (args.count, args.size, args.parallel, args.rounds))
    # What a transfer in flight adds: the peak with `parallel` in flight over
    # the peak of one download alone.
    print("%-6s %-26s %10s %8s %14s %12s %14s" % ("scheme", "program", "wall ms", "ratio", "peak RSS KiB",
                                                  "one KiB", "per transfer"))
    for scheme, _ in schemes:
        base_wall = statistics.median(walls[("curl, a connection each", scheme)])
        for program, _ in programs:
            wall = statistics.median(walls[(program, scheme)])
            peak = statistics.median(rss[(program, scheme)])
            one = rss_one[(program, scheme)]
            print("%-6s %-26s %10.1f %8.2f %14d %12d %14.0f" % (
                scheme, program, wall * 1000, wall / base_wall, peak, one, (peak - one) / max(1, args.parallel - 1)))

    if args.callgrind:
        # Instructions do not move with the machine's load; the kernel's
        # work (sockets, the copies in and out) is not in them.
        print("instructions of the whole process (callgrind, one run each)")
        print("%-6s %-26s %16s %8s" % ("scheme", "program", "instructions", "ratio"))
        for scheme, base in schemes:
            counts = [(program, instructions(make(base, args.count, args.parallel))) for program, make in programs]
            base_count = dict(counts)["curl, a connection each"]
            for program, count in counts:
                print("%-6s %-26s %16d %8.2f" % (scheme, program, count, count / base_count if base_count else 0))


if __name__ == "__main__":
    main()

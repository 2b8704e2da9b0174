#!/usr/bin/env python3
"""The fixture service as a process ends on SIGTERM or SIGINT whatever it is
doing when the signal comes: each stop below must end it within two seconds.

  zolta_service_test.py [unittest options]
"""

import os
import select
import signal
import socket
import subprocess
import sys
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE = os.path.join(ROOT, "service", "zolta_service.py")
SAMPLE = os.path.join(ROOT, "service", "sample")
EXIT_SECONDS = 2.0
# A start that does not announce itself in this long is a failure, not a hang.
START_SECONDS = 30.0

# The service's own main(), with its main thread traced: at the given line
# event after "listening" went out, the process sends itself SIGTERM from
# inside that line, so the signal lands at that exact step of the main
# thread's wait, a lock of its own held or not.
TRACED = r"""
import os, signal, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import zolta_service
at = int(sys.argv[2])
state = {"counting": False, "events": 0}

class Watch:
    def __init__(self, out):
        self.out = out
    def write(self, text):
        if text.startswith("listening"):
            state["counting"] = True
        return self.out.write(text)
    def flush(self):
        self.out.flush()

def tracer(frame, event, arg):
    if state["counting"] and event == "line" and frame.f_code.co_filename != "<string>":
        state["events"] += 1
        if state["events"] == at:
            sys.settrace(None)
            sys.stdout.write("signal\n")
            sys.stdout.flush()
            os.kill(os.getpid(), signal.SIGTERM)
    return tracer

sys.stdout = Watch(sys.stdout)
sys.argv = [sys.argv[1], "--root", sys.argv[3]]
sys.settrace(tracer)
sys.exit(zolta_service.main())
"""


def read_line(process, deadline):
    """One line of the process's output, or None at its end or the deadline."""
    line = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        byte = os.read(process.stdout.fileno(), 1)
        if not byte:
            return None
        if byte == b"\n":
            return line.decode()
        line += byte
    return None


def ends_within(process, seconds):
    """Its exit status, or None (and killed) when it runs on."""
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(10)
        return None


def start(argv):
    return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def stop_once(run):
    """One start and one signal: (what, None) when it ended in time, else
    (what, the fault)."""
    delay = (run % 53) / 53 * 0.12
    sig = signal.SIGINT if run % 5 == 4 else signal.SIGTERM
    what = "run %d, signal %d %.1f ms after listening" % (run, sig, delay * 1000)
    process = start([sys.executable, SERVICE, "--root", SAMPLE])
    slow = None
    try:
        line = read_line(process, time.monotonic() + START_SECONDS)
        if line is None or not line.startswith("listening "):
            return what, "no \"listening\" line: %r" % line
        if run % 7 == 3:
            # A client that sends half a request and waits: its handler
            # thread is stuck reading when the stop comes.
            slow = socket.create_connection(("127.0.0.1", int(line.split()[1])), timeout=5)
            slow.sendall(b"GET /api/projects.json HTTP/1.0\r\n")
            what += ", a slow client connected"
        time.sleep(delay)
        process.send_signal(sig)
        status = ends_within(process, EXIT_SECONDS)
        if status is None:
            return what, "still running %gs after the signal" % EXIT_SECONDS
        if status != 0:
            return what, "exit status %d" % status
        return what, None
    finally:
        if slow is not None:
            slow.close()
        if process.poll() is None:
            process.kill()
        process.wait(10)
        process.stdout.close()


class Service_stop_test(unittest.TestCase):

    def test_a_stop_signal_at_any_moment_ends_it(self):
        """Hundreds of starts, each stopped at another moment of its wait
        (spread over more than two of its 50 ms polls), some with a client
        stuck in the middle of a request."""
        runs = 300
        deadline = time.monotonic() + 240
        faults = []
        with ThreadPoolExecutor(4) as pool:
            for what, fault in pool.map(stop_once, range(runs)):
                if fault:
                    faults.append("%s: %s" % (what, fault))
        self.assertLess(time.monotonic(), deadline, "the runs took longer than their bound")
        self.assertEqual(faults, [], "%d of %d stops failed" % (len(faults), runs))

    def test_a_stop_signal_at_each_step_of_the_main_thread_ends_it(self):
        """The signal raised at each line the main thread runs after it
        announced itself (for a service that waits in Python code, every
        step of a few rounds of its loop): each start must end within two
        seconds of its signal. A service whose handler took a lock the main
        thread may hold hangs at one of these steps."""
        faults = []
        for at in range(1, 41):
            process = start([sys.executable, "-c", TRACED, SERVICE, str(at), SAMPLE])
            try:
                line = read_line(process, time.monotonic() + START_SECONDS)
                if line is None or not line.startswith("listening "):
                    faults.append("step %d: no \"listening\" line: %r" % (at, line))
                    continue
                # Past its last traced step (it waits outside Python code)
                # the signal comes from here.
                line = read_line(process, time.monotonic() + 0.3)
                if line != "signal":
                    process.send_signal(signal.SIGTERM)
                status = ends_within(process, EXIT_SECONDS)
                if status is None:
                    faults.append("step %d: still running %gs after the signal" % (at, EXIT_SECONDS))
                elif status != 0:
                    faults.append("step %d: exit status %d" % (at, status))
            finally:
                if process.poll() is None:
                    process.kill()
                process.wait(10)
                process.stdout.close()
        self.assertEqual(faults, [])


if __name__ == "__main__":
    unittest.main()

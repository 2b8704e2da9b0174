#!/usr/bin/env python3
"""The fixture service as a process ends on SIGTERM or SIGINT whatever it is
doing when the signal comes: each stop below must end it within two seconds.
And the answers a test asks it to cut or to send without their length are
framed as asked.

  zolta_service_test.py [unittest options]
"""

import os
import select
import signal
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE = os.path.join(ROOT, "service", "zolta_service.py")
SAMPLE = os.path.join(ROOT, "service", "sample")
sys.path.insert(0, os.path.join(ROOT, "service"))
import zolta_service  # noqa: E402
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


def fetch(port, path):
    """The whole answer, read until the service closes the connection."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(b"GET %s HTTP/1.0\r\nConnection: close\r\n\r\n" % path.encode())
        answer = b""
        while True:
            part = connection.recv(65536)
            if not part:
                return answer
            answer += part


class Service_fault_test(unittest.TestCase):

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="zlt_service_")
        self.addCleanup(shutil.rmtree, self.tree, True)
        self.body = bytes(range(256)) * 40 + b"tail"
        with open(os.path.join(self.tree, "image.png"), "wb") as f:
            f.write(self.body)
        self.service = zolta_service.Service(self.tree).start()
        self.addCleanup(self.service.stop)

    def test_cut_and_unframed_answers_have_no_length_and_end_at_the_close(self):
        rows = [
            # fault, the body that comes, whether a Content-Length frames it
            (None, self.body, True),
            ("cut", self.body[:len(self.body) // 2], False),
            ("unframed", self.body, False),
        ]
        for fault, body, framed in rows:
            self.service.fault("/image.png", fault)
            head, _, got = fetch(self.service.port, "/image.png?x=1").partition(b"\r\n\r\n")
            lines = head.decode().split("\r\n")
            self.assertEqual(lines[0], "HTTP/1.0 200 OK", fault)
            framing = [line for line in lines if line.lower().startswith(("content-length", "transfer-encoding"))]
            self.assertEqual(framing, ["Content-Length: %d" % len(self.body)] if framed else [], fault)
            self.assertEqual(got, body, fault)
        # A missing file is cut like any other answer.
        self.service.fault("/none.png", "cut")
        answer = fetch(self.service.port, "/none.png")
        self.assertTrue(answer.startswith(b"HTTP/1.0 404 "), answer[:40])
        self.assertTrue(answer.endswith(b"\r\n\r\nnot "), answer[-20:])


if __name__ == "__main__":
    unittest.main()

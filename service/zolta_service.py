#!/usr/bin/env python3
"""A small stand-in for the game service, on loopback, Python standard library only.

It serves a directory tree whose paths are the service API's:
  api/projects.json, api/projects/hot.json       project lists
  api/projects/<id>.json                         a project description
  api/projects/<id>/codes/<code>.json            a code file, or, when that file is
  api/projects/<id>/codes/<code>/<name>          missing, this one Ruby file served as
                                                 {"name": <name>, "code": <text>}
  thumbs/solid/<rrggbb>.png                      a 64 x 36 thumbnail of that one colour
  anything else (material images, thumbnails)   as it is
and answers the login, api/sessions/new?login=..&password=.., from users.json
in the root ({"<login>": {"password": .., "user_id": .., "token": ..,
"projects": [..]}}). api/projects.json with a user_id and a token answers
that user's "projects" (403 for a token that is not the user's). In every
text file "{base}" becomes the service's own address. Each request is logged
as "<method> <path and query>" (passwords masked), in memory and, when asked,
to a file. A test may make a path answer badly: fault(path, "status", 500),
fault(path, "drop") (the connection closes unanswered), fault(path,
"delay", seconds) before the answer, fault(path, "cut") (its answer without
a Content-Length, the connection closed after half of the body, as a
dropped connection ends an HTTP/1.0 answer) or fault(path, "unframed")
(the whole answer without a Content-Length, ended by the close).

Run alone: zolta_service.py --root DIR [--host ADDRESS] [--port N] [--log FILE]
[--fault PATH KIND]...; it prints "listening <port>" once it accepts connections
and ends on SIGTERM or SIGINT. Each --fault is fault(PATH, KIND) from the start,
for the kinds without a value ("drop", "cut", "unframed").
"""

import argparse
import json
import os
import re
import signal
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts"))
from make_images import solid_png  # noqa: E402

TEXT_SUFFIXES = (".json", ".txt", ".rb")
# How long a stop waits for the server to close before the process ends anyway.
STOP_SECONDS = 1.0
SOLID_THUMB = re.compile(r"thumbs/solid/([0-9a-fA-F]{6})\.png")


def masked(path):
    """The path with its password left out: a password stays out of every log."""
    return re.sub(r"(password=)[^&]*", r"\1***", path)


class Service:
    """The service on a loopback address (127.0.0.1 unless told another);
    stop() and start() again keep its port."""

    def __init__(self, root, port=0, log_path=None, host="127.0.0.1"):
        self.root = os.path.abspath(root)
        self.host = host
        self.port = port
        self.log_path = log_path
        self.requests = []
        self.answers = []
        self.faults = {}
        self.lock = threading.Lock()
        self.server = None
        self.thread = None

    @property
    def base(self):
        return "http://%s:%d" % (self.host, self.port)

    def start(self):
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def do_GET(self):
                service.serve(self)
                service.record_answer(self.path)

            def do_POST(self):
                service.serve(self)
                service.record_answer(self.path)

            def log_message(self, *args):
                pass

        ThreadingHTTPServer.allow_reuse_address = True
        # A page of thumbnails comes on ten connections at once: socketserver's
        # listen queue of 5 drops the SYNs past it, and each waits a second
        # for the retry.
        ThreadingHTTPServer.request_queue_size = 64
        self.server = ThreadingHTTPServer((self.host, self.port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()
        return self

    def stop(self, seconds=STOP_SECONDS):
        """Stops serving; a server loop that does not end within `seconds`
        is left behind (a daemon thread) rather than waited for."""
        if self.server is not None:
            stopper = threading.Thread(target=self.server.shutdown, daemon=True)
            stopper.start()
            stopper.join(seconds)
            self.server.server_close()
            self.server = None

    def fault(self, path, kind, value=None):
        """The request for `path` (without its query) answers badly from now on;
        kind None answers well again."""
        with self.lock:
            if kind is None:
                self.faults.pop(path, None)
            else:
                self.faults[path] = (kind, value)

    def requested(self, path_prefix):
        """The logged requests whose path begins with path_prefix."""
        with self.lock:
            return [line for line in self.requests if line.split(" ", 1)[1].startswith(path_prefix)]

    def answered(self, path_prefix):
        """The paths (with their queries) answered or dropped so far that begin with path_prefix."""
        with self.lock:
            return [path for path in self.answers if path.startswith(path_prefix)]

    def record_answer(self, path):
        with self.lock:
            self.answers.append(masked(path))

    def record(self, line):
        with self.lock:
            self.requests.append(line)
            if self.log_path:
                with open(self.log_path, "a") as log:
                    log.write(line + "\n")

    def serve(self, handler):
        self.record("%s %s" % (handler.command, masked(handler.path)))
        parsed = urllib.parse.urlsplit(handler.path)
        path = urllib.parse.unquote(parsed.path).lstrip("/")
        query = urllib.parse.parse_qs(parsed.query)
        with self.lock:
            kind, value = self.faults.get("/" + path, (None, None))
        if kind == "delay":
            time.sleep(value)
        elif kind == "drop":
            handler.close_connection = True
            return None
        elif kind == "status":
            return self.answer(handler, value, b"a fault on purpose")
        status, body = self.respond(path, query)
        return self.answer(handler, status, body, kind if kind in ("cut", "unframed") else None)

    def respond(self, path, query):
        """The status and the body the path answers with."""
        if path == "api/sessions/new":
            return 200, self.login(query)
        if path == "api/projects.json" and ("user_id" in query or "token" in query):
            return self.user_projects(query)
        solid = SOLID_THUMB.fullmatch(path)
        if solid:
            return 200, solid_png(64, 36, bytes.fromhex(solid.group(1)))
        body = self.file_body(path)
        if body is None:
            return 404, b"not found"
        return 200, body

    def file_body(self, path):
        full = os.path.normpath(os.path.join(self.root, path))
        if not full.startswith(self.root + os.sep):
            return None
        if os.path.isfile(full):
            with open(full, "rb") as f:
                body = f.read()
            if full.endswith(TEXT_SUFFIXES):
                body = body.replace(b"{base}", self.base.encode())
            return body
        # A code kept as its Ruby file.
        if full.endswith(".json") and os.path.isdir(full[:-5]):
            names = sorted(os.listdir(full[:-5]))
            # A project's own directory (its codes/ below it) is no code.
            if len(names) == 1 and os.path.isfile(os.path.join(full[:-5], names[0])):
                with open(os.path.join(full[:-5], names[0]), encoding="utf-8") as f:
                    return json.dumps({"name": names[0], "code": f.read()}).encode()
        return None

    def users(self):
        users_path = os.path.join(self.root, "users.json")
        if not os.path.isfile(users_path):
            return {}
        with open(users_path) as f:
            return json.load(f)

    def login(self, query):
        name = query.get("login", [""])[0]
        user = self.users().get(name)
        if user is None or user.get("password") != query.get("password", [""])[0]:
            return json.dumps({"result": False}).encode()
        return json.dumps({"result": True, "user_id": user.get("user_id", 1), "token": user.get("token", "token"),
                           "token_expired": user.get("token_expired", "2099-01-01")}).encode()

    def user_projects(self, query):
        user_id = query.get("user_id", [""])[0]
        token = query.get("token", [""])[0]
        for user in self.users().values():
            if str(user.get("user_id", 1)) == user_id and user.get("token", "token") == token:
                text = json.dumps(user.get("projects", [])).replace("{base}", self.base)
                return 200, text.encode()
        return 403, b"not your projects"

    @staticmethod
    def answer(handler, status, body, fault=None):
        """Framed by its Content-Length, unless the fault is "cut" or "unframed"."""
        handler.send_response(status)
        if fault is None:
            handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body[:len(body) // 2] if fault == "cut" else body)
        # Only the close tells where the body ends.
        if fault is not None:
            handler.close_connection = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample"))
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--fault", nargs=2, action="append", default=[], metavar=("PATH", "KIND"),
                        help="answer PATH badly from the start: drop, cut or unframed")
    args = parser.parse_args()
    for path, kind in args.fault:
        if kind not in ("drop", "cut", "unframed"):
            parser.error("--fault takes drop, cut or unframed, not %s" % kind)
    # The stop signals are taken by the main thread's sigwait, never by a
    # handler: a handler runs between two bytecodes of the main thread, and
    # one that took a lock the thread held at that moment waited for ever.
    # Blocked before any thread starts, so every thread inherits the mask.
    stop_signals = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stop_signals)
    try:
        service = Service(args.root, args.port, args.log, args.host)
        for path, kind in args.fault:
            service.fault(path, kind)
        service.start()
    except OSError as error:
        # One line, not a traceback: a taken port is the usual cause.
        print("zolta_service.py: cannot listen on %s:%d: %s" % (args.host, args.port, error.strerror or error),
              file=sys.stderr, flush=True)
        return 1
    print("listening %d" % service.port, flush=True)
    signal.sigwait(stop_signals)
    service.stop()
    # Whatever its handler threads are doing (one may be stuck on a slow
    # client): the process ends here, not when they do.
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())

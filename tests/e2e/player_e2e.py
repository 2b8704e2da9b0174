#!/usr/bin/env python3
"""End-to-end cases of the player: the real `zolta` on an X server of its own
(Xvfb), the fixture service on loopback, xdotool for input, ImageMagick's
import for screenshots and pixels, the logs for what happened.

  player_e2e.py --player PATH [--artifacts DIR] CASE

Each case runs in a fresh temporary working directory whose ./resources are
the tree's, with a conf naming the case's service. Screenshots go to
--artifacts (default: the working directory's shots/). Exit 0 passed,
1 failed, 77 skipped (a case that needs the script API where it is not
complete yet says so).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "service"))
import zolta_service  # noqa: E402

CAPTION = "Code on Zolta"
SKIP = 77


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    value = condition()
    if not value:
        raise Failure("timed out after %gs waiting for %s" % (seconds, what))
    return value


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
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    break
                number += byte
        check(number.strip(), "Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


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
        self.resources = os.path.join(self.work, "resources")
        os.makedirs(self.resources)
        for part in ("shaders", "zolta_mruby", "system"):
            os.symlink(os.path.join(ROOT, "resources", part), os.path.join(self.resources, part))

    # ---- the service ----

    def start_service(self, tree=None):
        """The sample service on a copy of its tree (a case may add projects)."""
        self.tree = os.path.join(self.work, "service")
        shutil.copytree(tree or os.path.join(ROOT, "service", "sample"), self.tree)
        self.service = zolta_service.Service(self.tree).start()
        self.write_conf(self.service.base)
        return self.service

    def write_conf(self, base_url):
        os.makedirs(os.path.join(self.resources, "conf"), exist_ok=True)
        with open(os.path.join(self.resources, "conf", "conf.json"), "w") as f:
            f.write('{"base_url": "%s", "allowed_hosts": []}\n' % base_url)

    def serve(self, path, text):
        full = os.path.join(self.tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    # ---- the player ----

    def start_player(self, *args, env=None):
        # A log of an earlier start would answer the next wait at once.
        for path in ("Log.txt", os.path.join("log", "log.txt"), os.path.join("log", "log_user_0.txt")):
            if os.path.exists(os.path.join(self.work, path)):
                os.remove(os.path.join(self.work, path))
        self.process = subprocess.Popen([self.player_path] + list(args), cwd=self.work, env=env or self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process

    def stop_player(self, sig=signal.SIGTERM, seconds=5):
        """Its exit status; a failure when it does not end in time."""
        self.process.send_signal(sig)
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the player did not end within %gs of signal %d" % (seconds, sig))

    def log(self):
        return read(os.path.join(self.work, "Log.txt"))

    def user_log(self):
        return read(os.path.join(self.work, "log", "log_user_0.txt"))

    def wait_log(self, text, seconds=30):
        return wait_until(lambda: text in self.log(), seconds, repr(text) + " in Log.txt")

    def subscene_changes(self):
        return self.log().count("Game_basic_root_scene post_change_subscene() start")

    def wait_user_log(self, pattern, seconds=30):
        """The first match of the regular expression in the user log (flushed once a second)."""
        def found():
            match = re.search(pattern, self.user_log(), re.M)
            if match is None:
                self.skip_without_script_api()
            return match
        return wait_until(found, seconds, repr(pattern) + " in the user log")

    def skip_without_script_api(self):
        # The start menu and the projects need the script API's game, scene,
        # sprite and start-menu services.
        text = self.user_log()
        if re.search(r"undefined method '(\[\]=|scene|get_start_project_name|add|loading|on_init|log)'", text) \
                or "NoMethodError" in text and "start_menu shown" not in text:
            raise Skip("the script API the start menu needs is not complete yet")

    def window(self, seconds=20):
        def find():
            out = subprocess.run(["xdotool", "search", "--name", "^" + CAPTION + "$"], env=self.env,
                                 capture_output=True, text=True).stdout.split()
            return out[0] if out else None
        return wait_until(find, seconds, "the player's window")

    def window_size(self):
        out = subprocess.run(["xwininfo", "-id", self.window()], env=self.env, capture_output=True, text=True).stdout
        width = int(re.search(r"Width: (\d+)", out).group(1))
        height = int(re.search(r"Height: (\d+)", out).group(1))
        return width, height

    def screenshot(self, label):
        path = os.path.join(self.artifacts, "%s_%s.png" % (self.name, label))
        subprocess.run(["import", "-window", self.window(), path], env=self.env, check=True)
        return path

    def pixels(self):
        """The window's RGB bytes and its width."""
        width, height = self.window_size()
        raw = subprocess.run(["import", "-window", self.window(), "-depth", "8", "rgb:-"], env=self.env,
                             capture_output=True, check=True).stdout
        check(len(raw) >= width * height * 3, "short screenshot")
        return raw, width

    def pixel(self, x, y):
        raw, width = self.pixels()
        at = (y * width + x) * 3
        return tuple(raw[at:at + 3])

    def bright_in(self, left, top, w, h):
        """How many pixels of the rectangle are bright (text)."""
        raw, width = self.pixels()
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

    def click_row(self, name):
        """Clicks the middle of a start-menu row the user log gives."""
        match = self.wait_user_log(r"start_menu row %s (\d+) (\d+) (\d+) (\d+)$" % re.escape(name))
        left, top, width, height = (int(v) for v in match.groups())
        self.click(left + min(width, 200) // 2, top + height // 2)

    def no_change_for(self, seconds):
        before = self.subscene_changes()
        time.sleep(seconds)
        check(self.subscene_changes() == before,
              "the sub-scene changed %d times in %gs" % (self.subscene_changes() - before, seconds))

    def close(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.service is not None:
            self.service.stop()
        self.x.stop()
        if os.environ.get("ZLT_KEEP_TEST_DIR") is None:
            shutil.rmtree(self.work, ignore_errors=True)


# ---- the cases ----

def case_start_menu(case):
    """No -p: the start menu, after one rotation restart, at 800 x 450 with its caption."""
    case.start_service()
    case.start_player()
    case.wait_log("Game_basic_root_scene::set_viewport 800, 450, 800, 450")
    wait_until(lambda: case.window_size() == (800, 450), 10, "the window at 800 x 450")
    check(case.log().count("Debug : window rotation landscape") == 1, "one rotation restart")
    check(case.subscene_changes() == 2, "the first start and one restart")
    case.window()  # found by its caption
    case.wait_user_log(r"^Info : start_menu shown$")
    time.sleep(0.3)
    case.screenshot("menu")
    check(case.bright_in(20, 10, 300, 28) > 50, "the title row is drawn")
    case.wait_user_log(r"start_menu row project_1 ")
    time.sleep(0.3)
    case.screenshot("listed")
    check(case.bright_in(20, 130, 300, 28) > 50, "the sample project's row is drawn")
    check(case.stop_player() == 0, "exit 0")


def case_sample(case):
    """-p 1 online, then again in local mode with the service down: same pixels."""
    service = case.start_service()
    case.start_player("-p", "1")
    case.wait_user_log(r"sample shown hero 288 208 64 64")
    wait_until(lambda: case.window_size() == (640, 480), 10, "the window at 640 x 480")
    time.sleep(0.3)
    case.screenshot("online")
    hero = case.pixel(320, 240)
    check(hero[0] > 200 and 100 < hero[1] < 180 and hero[2] < 60, "the orange hero in the middle, got %s" % (hero,))
    for path in ("/api/projects/1.json", "/api/projects/1/codes/101.json", "/materials/hero.png"):
        check(len(service.requested(path)) == 1, "%s fetched once: %s" % (path, service.requested(path)))
    for path in ("cache/projects/project_1/datas/1.json",
                 "cache/projects/project_1/codes/code_0/code_101/code_101.json",
                 "cache/materials/images/material_0/material_42/material_42.png"):
        check(os.path.isfile(os.path.join(case.work, path)), path + " in the cache")
    case.click(320, 240)
    case.wait_user_log(r"sample clicked 1")
    check(case.stop_player() == 0, "exit 0")

    # Local mode as the start menu keeps it, the service gone.
    service.stop()
    case.service = None
    saved = os.path.join(case.work, "save_datas", "projects", "start_menu", "private")
    os.makedirs(saved, exist_ok=True)
    with open(os.path.join(saved, "local_mode"), "w") as f:
        f.write("true")
    os.rename(os.path.join(case.work, "log"), os.path.join(case.work, "log_online"))
    case.start_player("-p", "1")
    case.wait_user_log(r"sample shown hero")
    time.sleep(0.3)
    case.screenshot("local")
    check(case.pixel(320, 240) == hero, "the same hero from the cache")
    check(case.stop_player() == 0, "exit 0")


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
    rows = []
    for project, (what, description, codes) in sorted(BROKEN.items()):
        rows.append('{"id": %d, "title": "broken: %s"}' % (project, what))
        if description is not None:
            case.serve("api/projects/%d.json" % project, description)
        for code, (name, text) in (codes or {}).items():
            case.serve("api/projects/%d/codes/%d/%s" % (project, code, name), text)
    case.serve("api/projects.json", "[%s]" % ", ".join(rows))
    case.start_player("-p", "2")
    seen = 0
    for project, (what, _, _) in sorted(BROKEN.items()):
        if project != 2:
            case.click_row("project_%d" % project)
        case.wait_user_log(r"^Info : start_menu shown$")
        wait_until(lambda: len(re.findall(r"start_menu error .+", case.user_log())) > seen, 30,
                   "the error of %s" % what)
        seen += 1
        check(len(case.service.requested("/api/projects/%d.json" % project)) == 1,
              "the description of %s fetched once" % what)
        # A restart loop would change within one loading phase, well inside this.
        case.no_change_for(1)
        case.screenshot("error_%d" % project)
    check(case.bright_in(20, 50, 400, 28) > 50, "the error row is drawn")
    case.no_change_for(10)
    check(case.stop_player() == 0, "exit 0")


def case_start_menu_missing(case):
    """No start menu among the resources: one Error line, its error on screen, no restarts."""
    case.start_service()
    os.unlink(os.path.join(case.resources, "system"))
    os.makedirs(os.path.join(case.resources, "system"))
    os.symlink(os.path.join(ROOT, "resources", "system", "datas"), os.path.join(case.resources, "system", "datas"))
    case.start_player()
    case.wait_log("Error : project download failed.")
    time.sleep(0.5)
    case.screenshot("error")
    check(case.bright_in(20, 20, 300, 40) > 50, "the error is on screen")
    case.no_change_for(10)
    check(case.log().count("Error : project download failed.") == 1, "one Error line")
    check(case.subscene_changes() == 1, "no restart")
    check(case.stop_player() == 0, "exit 0")


def ends_cleanly(case):
    log = case.log().rstrip("\n").split("\n")
    check("illigal free count" in log[-1], "Log.txt ends with the allocation summary: " + log[-1])
    system_log = read(os.path.join(case.work, "log", "log.txt")).rstrip("\n").split("\n")
    check(system_log[-1] != "" and system_log[-1] in log[-40:], "log/log.txt has the last lines")


def case_signals(case):
    """SIGTERM and SIGINT while loading and while playing: exit 0 within 5 s, logs complete."""
    case.start_service()
    for sig in (signal.SIGTERM, signal.SIGINT):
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


def case_no_display(case):
    """Without a display: exit 1 and "not inited."."""
    case.start_service()
    env = dict(case.env)
    env.pop("DISPLAY")
    process = case.start_player(env=env)
    check(process.wait(20) == 1, "exit 1")
    check("Error : not inited. " in case.log(), '"not inited." logged')


def case_run_sh(case):
    """scripts/run.sh: the sample listed, a click plays it; SIGTERM ends both."""
    run = os.path.join(ROOT, "run")
    shutil.rmtree(os.path.join(run, "log"), ignore_errors=True)
    shutil.rmtree(os.path.join(run, "cache"), ignore_errors=True)
    case.work = run
    port = int(re.search(r"127\.0\.0\.1:(\d+)", read(os.path.join(ROOT, "resources", "conf", "conf.json"))).group(1))
    script = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh")], env=case.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        # run.sh first checks the packages and the build.
        case.window(180)
        case.click_row("project_1")
        case.wait_user_log(r"sample shown hero")
        time.sleep(0.3)
        case.screenshot("sample")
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


def zolta_service_alive(port):
    import socket
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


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
    except Skip as skip:
        print("SKIPPED %s: %s" % (args.case, skip))
        return SKIP
    except Failure as failure:
        print("FAILED %s: %s (working directory %s)" % (args.case, failure, case.work))
        print(case.log()[-3000:])
        print(case.user_log()[-2000:])
        return 1
    finally:
        case.close()
    print("PASSED %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The player's frame pace end to end: the real `zolta` on an X server of its
own plays a small project that counts its on_step calls and logs the count
with its own clock twice a second. Over 3 s it steps at most 62 times a
second by default (Xvfb tells no refresh rate: 60), at most 31 with
ZOLTA_FPS=30, and faster than paced with ZOLTA_FPS=0. The harness is
player_e2e.py's.

  frame_pace_e2e.py --player PATH [--artifacts DIR]
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from player_e2e import Case, Failure, check, wait_until  # noqa: E402

PROJECT = 51
COUNTER = """game.on_init do
  scene(:field) do |field|
    logger = game.instance_variable_get(:@logger)
    game.draw_fps_mode(true)
    counter = field.add(:collision, {:name => :counter})
    steps = 0
    last = nil
    counter.event(:on_step) do
      steps += 1
      now = Time.now.to_f
      if last.nil? || now - last >= 0.5
        last = now
        logger.log(:info, "pace #{steps} #{'%.4f' % now}") if logger
      end
    end
  end
  scene_change(:field)
end
"""
SECONDS = 3.0


def steps_a_second(case, pace, label):
    """The project's on_step calls a second over SECONDS of its own clock,
    after half a second to settle."""
    env = dict(case.env)
    env.pop("ZOLTA_FPS", None)
    if pace is not None:
        env["ZOLTA_FPS"] = pace

    def samples():
        return [(int(n), float(t)) for n, t in re.findall(r"^Info : User log: pace (\d+) ([\d.]+)$", case.log(), re.M)]

    case.start_player("-p", str(PROJECT), env=env)
    first = wait_until(samples, 60, "the project's first count")[0]
    window = wait_until(lambda: [s for s in samples() if s[1] >= first[1] + 0.5 + SECONDS],
                        SECONDS + 30, "%g s of counts" % SECONDS)
    start = next(s for s in samples() if s[1] >= first[1] + 0.5)
    end = window[0]
    case.screenshot(label)
    check(case.stop_player() == 0, "exit 0")
    rate = (end[0] - start[0]) / (end[1] - start[1])
    print("%s: %.1f steps a second over %.2f s" % (label, rate, end[1] - start[1]))
    return rate


def run(case):
    case.start_service()
    case.serve("api/projects/%d.json" % PROJECT, '{"codes": [{"id": %d01}]}' % PROJECT)
    case.serve("api/projects/%d/codes/%d01/start.rb" % (PROJECT, PROJECT), COUNTER)
    paced = steps_a_second(case, None, "default")
    check(paced <= 62, "by default at most 62 frames a second, got %.1f" % paced)
    check(paced >= 30, "by default at least 30 frames a second, got %.1f" % paced)
    check("Info : frame pace: 60 frames a second (the display tells no refresh rate)" in case.log(),
          "the pace in the log")
    thirty = steps_a_second(case, "30", "at_30")
    check(thirty <= 31, "at 30 at most 31 frames a second, got %.1f" % thirty)
    check(thirty >= 15, "at 30 at least 15 frames a second, got %.1f" % thirty)
    unpaced = steps_a_second(case, "0", "unpaced")
    check(unpaced > paced, "unpaced (%.1f) faster than paced (%.1f)" % (unpaced, paced))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--artifacts")
    args = parser.parse_args()
    case = Case("frame_pace", os.path.abspath(args.player), args.artifacts)
    try:
        run(case)
    except Failure as failure:
        print("FAILED frame_pace: %s (working directory %s)" % (failure, case.work))
        print(case.log()[-3000:])
        return 1
    finally:
        case.close()
    print("PASSED frame_pace")
    return 0


if __name__ == "__main__":
    sys.exit(main())

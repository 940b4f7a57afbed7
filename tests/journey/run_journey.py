#!/usr/bin/python3
"""Runs one teacher journey: run_journey.py NAME --app-dir DIR --out DIR

Each journey is a module journeys/NAME.py with a function run(teacher).
Its screenshots, the tree on failure and the logs land in the out folder.
"""

import argparse
import importlib
import os
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from journeylib.processes import JourneyError  # noqa: E402
from journeylib.session import SCREEN, Session  # noqa: E402
from journeylib.teacher import Teacher  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("name")
    parser.add_argument("--app-dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    # CTest ends a journey that runs over its time with SIGTERM: the display,
    # the buses, the sound server and the program end with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    journey = importlib.import_module("journeys." + args.name)
    started = time.monotonic()
    status = 0
    with Session(args.name, args.app_dir, args.out, lively=getattr(journey, "LIVELY", False),
                 school_args=getattr(journey, "SCHOOL_ARGS", ()),
                 screen=getattr(journey, "SCREEN", SCREEN)) as session:
        teacher = Teacher(session)
        try:
            journey.run(teacher)
        except (JourneyError, AssertionError) as e:
            status = 1
            print("FAIL %s: %s" % (args.name, e))
            traceback.print_exc()
            teacher.on_failure()
        except Exception:
            status = 1
            traceback.print_exc()
            teacher.on_failure()
    print("%s %s in %.0f s; screenshots in %s" % ("PASS" if status == 0 else "FAIL", args.name,
                                                  time.monotonic() - started, args.out))
    return status


if __name__ == "__main__":
    sys.exit(main())

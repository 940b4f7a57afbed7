#!/usr/bin/python3
"""The waiting list's polls in the real program.

    bench/bench_questionlist_real.py --app-dir build/bin [--counts 10,100,1000]
                                     [--polls 12] [--interval 3000] [--out DIR]

For each count, a journey's world of its own (tests/journey/journeylib: the
demo school, a display with a window manager, the accessibility and session
buses, a sound server) with the demo school's data changed so that the demo
teacher holds that many waiting questions (the first in hand, the others
claimed; pictures and texts as the sample questions have them). The built
`pavik` starts with PAVIK_GUI_PROBE set to the list interval (ms): its
question column prints, for every poll of the waiting list and apart for
every poll of the selected question's messages, the GUI thread's CPU time
from the request sent to the end of the repaint that taking the answer
caused (question/QuestionListFormProbe.h). The teacher signs in and opens the
question desk; the first list poll (the first list made) and the next
`--polls` list polls (nothing changed at the school) are read from the
program's output, with the message polls that came meanwhile. Beside them,
the kernel's count of the GUI thread's whole time over those polls
(/proc/<pid>/task/<pid>/schedstat); with --idle, the same span with no list
poll at all, so that the two together show what a list poll costs beyond
what the probe sees (the rows near the view made after the first paint,
the pictures coming in).

Run it pinned, as every figure of ours: taskset -c 4,5 bench/...
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "journey"))

from journeylib.processes import JourneyError, wait_until  # noqa: E402
from journeylib.session import Session  # noqa: E402
from journeylib.teacher import Teacher  # noqa: E402

TEACHER = 10086
PROBE = re.compile(r"gui probe: (list poll|message poll): (\d+) \w+, gui ([\d.]+) ms, wall ([\d.]+) ms")


def make_data(source, target, count):
    """The sample data with `count` waiting questions of the demo teacher."""
    shutil.copytree(source, target)
    path = os.path.join(target, "questions.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    questions = data["questions"]
    waiting = [q for q in questions if q.get("_teacher") == TEACHER and q.get("status") in (2, 4, 6, 7)]
    others = [q for q in questions if q not in waiting]
    samples = [q for q in waiting if q.get("status") in (2, 6)]
    next_id = max(q["id"] for q in questions) + 1
    made = []
    for i in range(count):
        q = dict(samples[i % len(samples)])
        q["id"] = next_id + i
        q["status"] = 2 if i == 0 else 6
        q["minutes_ago"] = 10 + i
        q["stu_id"] = 300000 + i
        made.append(q)
    # the messages of the questions dropped go with them
    kept_ids = {q["id"] for q in others} | {q["id"] for q in made}
    data["questions"] = others + made
    data["messages"] = [m for m in data.get("messages", []) if m.get("question_id") in kept_ids]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)


class BenchSession(Session):
    def __init__(self, name, app_dir, out_dir, data_dir, interval):
        super().__init__(name, app_dir, out_dir)
        self.idle = False
        self.data_dir = data_dir
        self.interval = interval

    def _start_school(self):
        args = [os.path.join(self.app_dir, "pavik-demo-server"), "--port", "0", "--record", self.requests_file,
                "--uploads", self.uploads_dir, "--data", self.data_dir, "--keep-requests", "200"]
        proc = self.procs.start("school", args, self.env, stdout=subprocess.PIPE)
        line = proc.stdout.readline().decode().strip()
        if not line.startswith("PORT "):
            raise JourneyError("the demo school did not start: %r" % line)
        self.port = int(line.split()[1])

    def start_app(self):
        self.env["PAVIK_GUI_PROBE"] = str(self.interval if not self.idle else 3600000)
        return super().start_app()


def probes(session):
    path = os.path.join(session.logs, "pavik.log")
    if not os.path.exists(path):
        return []
    with open(path, errors="replace") as f:
        return [(m.group(1), int(m.group(2)), float(m.group(3)), float(m.group(4)))
                for m in PROBE.finditer(f.read())]


def gui_cpu_ms(session):
    """The GUI thread's whole CPU time so far (ms), from the kernel."""
    pid = session.app.pid
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as f:
        return int(f.read().split()[0]) / 1e6


def spread(values):
    if not values:
        return "none"
    return "min %7.2f  median %7.2f  max %7.2f ms (n=%d)" % (min(values), statistics.median(values), max(values),
                                                         len(values))


def run_count(args, count, source_data):
    work = tempfile.mkdtemp(prefix="bench-questionlist-")
    try:
        data = os.path.join(work, "data")
        make_data(source_data, data, count)
        out = os.path.join(args.out, "%d" % count)
        with BenchSession("bench_questionlist_%d" % count, args.app_dir, out, data, args.interval) as session:
            session.idle = args.idle
            teacher = Teacher(session)
            teacher.sign_in()
            teacher.open_question_desk()

            def polls_seen(n):
                def seen():
                    lists = [p for p in probes(session) if p[0] == "list poll" and p[1] == count]
                    return lists if len(lists) >= n else None
                return seen
            # The kernel's count of the GUI thread's time over the unchanged
            # polls (all its work, the probe's or not), to check the probe.
            wait_until(polls_seen(1), 60 + (args.interval / 1000.0) * 4, "the first list poll")
            cpu_start, wall_start, seen_start = gui_cpu_ms(session), time.monotonic(), len(probes(session))
            if args.idle:
                # The same span with no list poll (its interval set far
                # beyond it): what the GUI thread spends anyway.
                time.sleep(args.polls * args.interval / 1000.0)
                cpu, wall = gui_cpu_ms(session) - cpu_start, time.monotonic() - wall_start
                found = probes(session)[seen_start:]
                print("%5d questions, no list poll: kernel: GUI thread %.1f ms over %.1f s: %.2f ms per %d ms "
                      "(list polls there: %d; message polls %d, their probes %.1f ms)"
                      % (count, cpu, wall, cpu * args.interval / 1000.0 / wall, args.interval,
                         len([p for p in found if p[0] == "list poll"]),
                         len([p for p in found if p[0] == "message poll"]),
                         sum(p[2] for p in found if p[0] == "message poll")))
                return None
            wait_until(polls_seen(args.polls + 1), 60 + args.polls * (args.interval / 1000.0) * 4,
                       "%d list polls" % (args.polls + 1))
            cpu_end, wall_end = gui_cpu_ms(session), time.monotonic()
            found = probes(session)
            window = found[seen_start:]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.idle:
        return None
    # A poll that failed (the list left as it was, 0 questions) did none of
    # the list's work: it is shown apart, not counted as a fast poll.
    all_lists = [p for p in found if p[0] == "list poll"]
    lists = [p for p in all_lists if p[1] == count]
    failed = [p for p in all_lists if p[1] != count]
    messages = [p for p in found if p[0] == "message poll"]
    first = lists[0]
    unchanged = [p[2] for p in lists[1:]]
    print("%5d questions: first list    gui %7.2f ms, wall %7.2f ms" % (count, first[2], first[3]))
    print("                 list polls    gui %s" % spread(unchanged))
    print("                 list polls   wall %s" % spread([p[3] for p in lists[1:]]))
    print("                 message polls gui %s" % spread([p[2] for p in messages]))
    if failed:
        print("                 list polls with another count (failed, not counted): %s"
              % ", ".join("%d questions %.2f ms" % (p[1], p[2]) for p in failed))
    window_lists = [p for p in window if p[0] == "list poll"]
    if window_lists:
        print("                 kernel: GUI thread %.1f ms over %.1f s, %d list polls: %.2f ms per list poll "
              "(the probes there: %.1f ms, lists %.1f + messages %.1f)"
              % (cpu_end - cpu_start, wall_end - wall_start, len(window_lists),
                 (cpu_end - cpu_start) / len(window_lists), sum(p[2] for p in window),
                 sum(p[2] for p in window_lists), sum(p[2] for p in window if p[0] == "message poll")))
    sys.stdout.flush()
    return first[2], statistics.median(unchanged) if unchanged else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app-dir", default=os.path.join(HERE, "..", "build", "bin"))
    parser.add_argument("--counts", default="10,100,1000")
    parser.add_argument("--polls", type=int, default=12)
    parser.add_argument("--interval", type=int, default=3000)
    parser.add_argument("--out", default=os.path.join(HERE, "..", "build", "bench_questionlist_real"))
    parser.add_argument("--data", default=os.path.join(HERE, "..", "demo", "data"))
    parser.add_argument("--idle", action="store_true",
                        help="the GUI thread's time over the same span with no list poll")
    parser.add_argument("--one", type=int, default=0, help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.app_dir = os.path.abspath(args.app_dir)
    if not args.one:
        with open("/proc/loadavg") as f:
            print("load average at start: %s" % f.read().strip())
        print("CPUs: %s" % sorted(os.sched_getaffinity(0)))
    if args.one:
        # One world in this process: the accessibility library keeps the
        # first bus it met, so each count runs in a process of its own.
        try:
            result = run_count(args, args.one, os.path.abspath(args.data))
            if result is None:
                return
            first, poll = result
        except JourneyError as e:
            print("%5d questions: the world did not come up: %s" % (args.one, e))
            sys.exit(1)
        print("RESULT %d %.2f %.2f" % (args.one, first, poll))
        return
    table = []
    for count in [int(c) for c in args.counts.split(",")]:
        # A world that did not come up on a busy machine is made once more.
        for attempt in (1, 2):
            out = subprocess.run([sys.executable, os.path.abspath(__file__), "--app-dir", args.app_dir,
                                  "--polls", str(args.polls), "--interval", str(args.interval), "--out", args.out,
                                  "--data", args.data, "--one", str(count)] + (["--idle"] if args.idle else []),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
            result = [line.split() for line in out.splitlines() if line.startswith("RESULT ")]
            sys.stdout.write("".join(line + "\n" for line in out.splitlines() if not line.startswith("RESULT ")))
            sys.stdout.flush()
            if args.idle:
                break
            if result:
                table.append((count, float(result[0][2]), float(result[0][3])))
                break
    print("\nquestions | first list gui ms | unchanged list poll gui ms (median)")
    for count, first, poll in table:
        print("%9d | %17.2f | %.2f" % (count, first, poll))
    with open("/proc/loadavg") as f:
        print("load average at the end: %s" % f.read().strip())


if __name__ == "__main__":
    main()

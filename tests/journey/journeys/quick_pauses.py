"""Quick pauses: in question 5004 the teacher goes by Tab to the voice bar's
录制 and starts a take with Space; the keyboard goes on to 暂停, where Space
pressed eighty times at full speed pauses the take and takes the pause back
forty times over (each pause a few milliseconds long). The take runs on to
4 s on the clock and is stopped and sent: the school receives a file as long
as the time the clock counted (no sound lost at a pause), the microphone's
tone in it from its start to its end without a silent hole."""

import os
import subprocess

from journeylib import school
from journeylib.processes import JourneyError, wait_until
from journeylib.school import School
from journeylib.teacher import STUDENT_5004

SEND = "/api/oas/questionmsg/recordteachermsg"
PRESSES = 80


def focused(t, root, what="the control with the keyboard"):
    return wait_until(lambda: t.tree.focused(root), 15, what, interval=0.2)


def tab_to(t, root, name, most=80):
    passed = []
    for _ in range(most):
        t.input.key("Tab")
        node = focused(t, root)
        passed.append(node.name or "<%s>" % node.role)
        if node.name == name:
            return node
    t.shot("not-reached")
    t.fail("%s is not reached by Tab; the chain: %s" % (name, passed))


def mono_samples(path, rate):
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(rate),
                           "-f", "s16le", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise JourneyError("ffmpeg cannot decode %s: %s" % (path, done.stderr.decode(errors="replace")))
    raw = done.stdout
    return [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw) - 1, 2)]


def longest_quiet(path, rate=8000, level=300):
    """Seconds of the longest run of quiet samples, leaving out the file's
    first and last tenth of a second."""
    samples = mono_samples(path, rate)
    longest = run = 0
    for s in samples[rate // 10:len(samples) - rate // 10]:
        run = run + 1 if abs(s) < level else 0
        longest = max(longest, run)
    return longest / rate


def run(t):
    t.sign_in()
    t.open_question_desk()
    t.select_question(5004, STUDENT_5004)
    main = t.main
    row = next((n for n in t.question_rows() if n.name.startswith("问题 5004 ")), None)
    t.check(row is not None, "no card of question 5004")
    t.input.click(row.x + row.width // 2, row.y + 12)
    clock = t.clock(main)
    stop = t.hidden_stop(clock)
    tab_to(t, main, "录制")
    t.input.key("space")
    wait_until(lambda: t.clock_seconds(clock) >= 1 or None, 60, "the take's clock at 1 s", interval=0.1)
    pause = focused(t, main)
    t.check(pause.name == "暂停", "the keyboard went to %r, not 暂停, as the take began" % pause.name)

    # Forty pauses, each taken back at once, by Space at full speed.
    t.input._xdotool("key", "--delay", "10", *(["space"] * PRESSES))
    t.check(focused(t, main).name == "暂停", "after %d Spaces the keyboard is on %r, not 暂停"
            % (PRESSES, focused(t, main).name))
    at = t.clock_seconds(clock)
    wait_until(lambda: t.clock_seconds(clock) >= max(4, at + 1) or None, 60, "the take to run on to 4 s",
               interval=0.05)
    t.input.click_node(stop)
    shown = t.clock_seconds(clock)
    t.shot("stopped")

    seq = t.school.seq()
    t.click_button(main, "发送")
    sent = t.school.wait_request(SEND, after=seq, timeout=90,
                                 where=lambda r: School.file_part(r, "audio") is not None,
                                 what="the voice answer at the school")
    length = int(School.field(sent, "content_length") or -1)
    t.check(length == shown, "the answer says it lasts %d s, the clock showed %d s" % (length, shown))
    part = School.file_part(sent, "audio")
    path = t.school.uploaded(os.path.join("question", "5004", "*_" + os.path.basename(part["fileName"])))
    seconds = len(mono_samples(path, 8000)) / 8000
    # at least the whole seconds the clock showed, less the coder's edges
    t.check(seconds >= shown - 0.05, "the voice file holds %.2f s of sound, the clock counted %d s and more"
            % (seconds, shown))
    quiet = longest_quiet(path)
    t.check(quiet < 0.01, "the voice file falls silent for %.3f s" % quiet)
    share = school.tone_share(path)
    t.check(share > 0.5, "the voice file does not carry the microphone's tone (share %.2f)" % share)
    t.note("quick pauses: %d Spaces, the clock at %d s, the file %.2f s, longest quiet %.3f s"
           % (PRESSES, shown, seconds, quiet))

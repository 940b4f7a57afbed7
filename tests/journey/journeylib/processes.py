"""Small helpers for the processes a journey starts and waits on."""

import os
import signal
import subprocess
import time


class JourneyError(AssertionError):
    """A step of a journey did not see what it expected."""


def wait_until(check, timeout, what, interval=0.1):
    """Returns check()'s first true value, polling until the timeout (s).

    The journeys wait on something that happens (a line in a log, a node in
    the tree, a window mapped), never on a fixed time.

    The limit is on when the last look starts, not on how long a look takes:
    a look that began before the limit and ended after it (a look through
    the tree of a busy program can take many seconds) is followed by one
    more, so that what happened meanwhile is seen.
    """
    deadline = time.monotonic() + timeout
    while True:
        began = time.monotonic()
        value = check()
        if value:
            return value
        if began > deadline:
            raise JourneyError("timed out after %gs waiting for %s" % (timeout, what))
        time.sleep(interval)


class ProcessGroup:
    """The processes of one journey, ended in reverse order of start."""

    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.procs = []

    def start(self, name, args, env, stdout=None, **kwargs):
        out = stdout if stdout is not None else open(os.path.join(self.log_dir, name + ".log"), "wb")
        err = open(os.path.join(self.log_dir, name + ".err"), "wb") if stdout is not None else subprocess.STDOUT
        proc = subprocess.Popen(args, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                start_new_session=True, **kwargs)
        proc.journey_name = name
        self.procs.append(proc)
        return proc

    def stop(self, proc, timeout=10):
        """Ends one process (and its own group) by its id: TERM, then KILL."""
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(timeout)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait(5)
        if proc in self.procs:
            self.procs.remove(proc)

    def stop_all(self):
        for proc in reversed(list(self.procs)):
            self.stop(proc)


def run(args, env, timeout=30, check=True, input=None):
    """Runs a short command and returns its standard output as text."""
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, input=input)
    if check and done.returncode != 0:
        raise JourneyError("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                                    done.stderr.decode(errors="replace").strip()))
    return done.stdout.decode(errors="replace")


def search_windows(name_pattern, env):
    """Ids of the mapped X windows whose title matches. xdotool's search
    walks the window tree and dies on an X error when a window goes while
    it walks (a question closing, a tip hiding), printing nothing: such a
    walk is made again."""
    for _ in range(20):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if b"X Error" not in done.stderr:
            return done.stdout.decode(errors="replace").split()
        time.sleep(0.05)
    raise JourneyError("xdotool search kept failing: %s" % done.stderr.decode(errors="replace").strip())


def children_named(name, parent_pid):
    """The running (not zombie) processes called name whose parent is parent_pid, as /proc lists them."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        command = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if command == name and fields[0] != "Z" and int(fields[1]) == parent_pid:
            found.append(int(entry))
    return found

"""One journey's world: a copy of the application directory, the demo school,
a display with a window manager, a D-Bus session with the accessibility bus,
a sound server with a microphone playing a 440 Hz tone, and `pavik` itself.
"""

import base64
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from .processes import JourneyError, ProcessGroup, run, wait_until

SCREEN = (1600, 1000)
TONE_HZ = 440


class Session:
    def __init__(self, name, app_dir, out_dir, lively=False, work_root=None, school_args=(), screen=SCREEN):
        self.name = name
        self.source_app_dir = app_dir
        self.out_dir = out_dir
        self.lively = lively
        self.school_args = list(school_args)
        # the display's size: a journey may ask for a small screen
        self.screen_size = tuple(screen)
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        self.work = tempfile.mkdtemp(prefix="journey-%s-" % name, dir=work_root)
        self.logs = os.path.join(out_dir, "logs")
        os.makedirs(self.logs)
        self.procs = ProcessGroup(self.logs)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("DBUS_", "AT_SPI", "PULSE_", "QT_", "XDG_", "DISPLAY", "XAUTHORITY"))}
        self.home = os.path.join(self.work, "home")
        self.runtime = os.path.join(self.work, "run")
        os.makedirs(os.path.join(self.home, "pavik"))
        os.makedirs(self.runtime, mode=0o700)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, LANG="C.UTF-8")
        self.app_dir = os.path.join(self.work, "app")
        # The program's temporary files (its players' socket files among
        # them) in a folder of the session's own.
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.tmp)
        self.env["TMPDIR"] = self.tmp
        self.requests_file = os.path.join(self.work, "requests.jsonl")
        self.uploads_dir = os.path.join(self.work, "uploads")
        self.port = None
        self.app = None
        self.display = None
        self.wm = None
        self._wm_held = None
        self._tone = []

    # -- life cycle -----------------------------------------------------

    def start(self):
        """Starts everything but the program (see start_app)."""
        self._copy_app_dir()
        self._start_display()
        self._start_session_bus()
        self._start_accessibility_bus()
        self._start_sound()
        self._start_school()
        self._write_settings()

    def close(self):
        self._release_window_manager()
        if self.app is not None and self.app.poll() is None:
            self.procs.stop(self.app)
        for proc in self._tone:
            self.procs.stop(proc)
        if os.path.isdir(self.runtime):
            run(["pulseaudio", "--kill"], self.env, check=False)
        self.procs.stop_all()
        for src in (self.requests_file,):
            if os.path.exists(src):
                shutil.copy(src, self.logs)
        if os.path.isdir(self.uploads_dir):
            shutil.copytree(self.uploads_dir, os.path.join(self.logs, "uploads"), dirs_exist_ok=True)
        main_logs = os.path.join(self.app_dir, "logs")
        if os.path.isdir(main_logs):
            shutil.copytree(main_logs, os.path.join(self.logs, "app-logs"), dirs_exist_ok=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # -- parts ----------------------------------------------------------

    def _copy_app_dir(self):
        # A copy of the application directory: the program keeps its temp/
        # folder (lock, databases, takes) beside itself. Large read-only
        # files are linked, everything else is copied.
        def copy(src, dst):
            if os.path.getsize(src) > (8 << 20):
                try:
                    os.link(src, dst)
                    return dst
                except OSError:
                    pass
            return shutil.copy2(src, dst)
        shutil.copytree(self.source_app_dir, self.app_dir, copy_function=copy, symlinks=True,
                        ignore=lambda d, names: ["temp", "logs", "dump"] if d == self.source_app_dir else [])

    def _start_display(self):
        rfd, wfd = os.pipe()
        # -noreset: the server does not reset when its last client goes, so
        # a client that connects then (the window manager, after a quick
        # xprop) is not refused.
        proc = self.procs.start("xvfb", ["Xvfb", "-displayfd", str(wfd), "-screen", "0",
                                         "%dx%dx24" % self.screen_size, "-nolisten", "tcp", "-noreset"],
                                self.env, pass_fds=(wfd,))
        os.close(wfd)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(rfd, 16)
            if not chunk:
                break
            number += chunk
        os.close(rfd)
        if not number.strip().isdigit():
            raise JourneyError("Xvfb did not start (exit %s)" % proc.poll())
        self.display = ":" + number.strip().decode()
        self.env["DISPLAY"] = self.display
        # xdotool's taps are a press and a release; a server late to read the
        # release on a loaded machine would repeat the key, as if held down.
        run(["xset", "r", "off"], self.env)
        # A window manager without a compositor, as on many teachers' desktops.
        wm = self.wm = self.procs.start("openbox", ["openbox", "--sm-disable"], self.env)

        def managing():
            if wm.poll() is not None:
                with open(os.path.join(self.logs, "openbox.log"), errors="replace") as log:
                    raise JourneyError("the window manager ended (exit %s): %s" % (wm.poll(), log.read().strip()))
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                              self.env, check=False)
        wait_until(managing, 30, "the window manager")

    def _start_session_bus(self):
        proc = self.procs.start("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                self.env, stdout=subprocess.PIPE)
        address = proc.stdout.readline().decode().strip()
        if not address:
            raise JourneyError("the D-Bus session did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_accessibility_bus(self):
        self.procs.start("atspi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], self.env)

        def address():
            out = run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.a11y.Bus.GetAddress"], self.env, check=False)
            for line in out.splitlines():
                line = line.strip()
                if line.startswith("string ") and "unix:" in line:
                    return line.split('"')[1]
            return None
        bus = wait_until(address, 30, "the accessibility bus")
        # Qt finds the bus on the root window; nothing sets it under Xvfb.
        run(["xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", bus], self.env)
        self.procs.start("atspi-registry", ["/usr/libexec/at-spi2-registryd"], self.env)
        self.env["AT_SPI_BUS_ADDRESS"] = bus

    def _start_sound(self):
        # A sound server of the journey's own: a speaker that swallows sound
        # and a microphone (a null sink's monitor) that plays a 440 Hz tone.
        env = self.env
        run(["pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--load=module-native-protocol-unix",
             "--load=module-null-sink sink_name=speaker", "--load=module-null-sink sink_name=micsink"],
            env, timeout=60)
        wait_until(lambda: subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0, 30, "pulseaudio")
        run(["pactl", "set-default-sink", "speaker"], env)
        run(["pactl", "set-default-source", "micsink.monitor"], env)
        sox = subprocess.Popen(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed",
                                "-t", "raw", "-", "synth", "3600", "sine", str(TONE_HZ), "vol", "0.5"],
                               env=env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=True)
        pacat = subprocess.Popen(["pacat", "--device=micsink", "--format=s16le", "--rate=44100", "--channels=2",
                                  "--client-name=tone"], env=env, stdin=sox.stdout, start_new_session=True)
        sox.stdout.close()
        self._tone = [pacat, sox]
        self.procs.procs.extend(self._tone)
        wait_until(lambda: run(["pactl", "list", "short", "sink-inputs"], env, check=False).strip(), 30,
                   "the tone to reach the microphone")

    def _start_school(self):
        args = [os.path.join(self.app_dir, "pavik-demo-server"), "--port", "0", "--record", self.requests_file,
                "--uploads", self.uploads_dir]
        if self.lively:
            args.append("--lively")
        args += self.school_args
        proc = self.procs.start("school", args, self.env, stdout=subprocess.PIPE)
        line = proc.stdout.readline().decode().strip()
        if not line.startswith("PORT "):
            raise JourneyError("the demo school did not start: %r" % line)
        self.port = int(line.split()[1])

    @property
    def base(self):
        return "http://127.0.0.1:%d" % self.port

    def _write_settings(self):
        # As scripts/demo writes them.
        password = base64.b64encode(b"pavik2026").decode()
        with open(os.path.join(self.home, "pavik", "pavik.ini"), "w", encoding="utf-8") as f:
            f.write("[api]\napi.host=oa.pavik.example\napi.base=%s\n\n"
                    "[upload]\nupload.host=127.0.0.1:%d\nupload.key=pavik.demos\n\n"
                    "[log]\nlog.collector=%s\n\n[help]\nhelp.url=%s/help\n\n"
                    "[login]\nlogin.username=wangxiaowen\nlogin.password=%s\nlogin.remember=1\n"
                    % (self.base, self.port, self.base, self.base, password))

    def start_app(self):
        env = dict(self.env)
        env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
                   QT_LOGGING_RULES="qt.qpa.xcb=false;qt.accessibility.atspi=false")
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        # The pages' own controls in the accessibility tree (the program adds
        # its switches to these).
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--force-renderer-accessibility"
        self.app = self.procs.start("pavik", [os.path.join(self.app_dir, "pavik")], env)
        return self.app

    def hold_window_manager(self, seconds):
        """Holds the window manager for that long, as on a desktop too busy
        to place new windows at once: a window the program shows meanwhile
        is in the tree but not yet on the screen. It goes on by itself."""
        self._release_window_manager()
        os.kill(self.wm.pid, signal.SIGSTOP)
        self._wm_held = threading.Timer(seconds, self._release_window_manager)
        self._wm_held.daemon = True
        self._wm_held.start()

    def _release_window_manager(self):
        held, self._wm_held = self._wm_held, None
        if held is None:
            return
        held.cancel()
        if self.wm.poll() is None:
            os.kill(self.wm.pid, signal.SIGCONT)

    def app_running(self):
        return self.app is not None and self.app.poll() is None

    def note(self, text):
        sys.stdout.write("[%s %s] %s\n" % (time.strftime("%H:%M:%S"), self.name, text))
        sys.stdout.flush()

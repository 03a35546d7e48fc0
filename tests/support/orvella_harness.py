"""Runs the desktop program `vexa-orvella` under test (standard library only).

Every run gets a temporary HOME with a seeded settings file (max_fps 30, update check off), the
option -disable-usage, LANG=C.UTF-8, this folder first on PATH (the fake `adb` and the fake
`xdg-open`, each logging to the run's folder), LSAN_OPTIONS=detect_leaks=0 (a program that
loads Mesa's GL driver cannot pass LeakSanitizer), a private Xvfb and a time bound. A test script
calls enter_network_namespace() first, so that it, its fake servers and the program share one
network namespace in which only loopback exists.

    enter_network_namespace()            # re-runs the script inside `unshare -n`; skips without root
    with Desktop(binary, artifacts) as desktop:
        server = desktop.fake_server()   # fake_server.py, ended with the session
        run = desktop.start("-connect:127.0.0.1:%d" % server.port)
        run.window()                     # waits for the mapped window
        run.screenshot("first_screen")   # <artifacts>/first_screen.png
        wait_until(lambda: server.events("hello"), "the hello")  # bounded: AssertionError past it
        run.close()                      # WM_DELETE_WINDOW
        status = run.wait()
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SUPPORT = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, SUPPORT)
from fake_server_process import FakeServer  # noqa: E402
from screenshot import take_screenshot  # noqa: E402
from x11_client import X11  # noqa: E402
from xvfb import Xvfb  # noqa: E402

WM_CLASS = "vexa-orvella"
SETTINGS_NAME = os.path.join("VEXA", ".VexaOrvella.cfg")
SEED_SETTINGS = "max_fps = 30\nsoftware_update = {\n  enabled = false,\n}\n"
SKIP_STATUS = 77  # CTest's SKIP_RETURN_CODE for the harness's tests
NAMESPACE_MARK = "VEXA_TEST_NETNS"
TIME_LIMIT = 120  # seconds any one run of the program may take; generous for ASan and llvmpipe
WAIT = 60  # seconds for a state the program reaches on its own; generous for ASan and llvmpipe
# Seconds a run asked to end (a close, quit()) has to end, its own however much of TIME_LIMIT the
# test has spent: the shutdown's own waits end 5 s after the close; generous for ASan.
END_WAIT = 60


class HarnessError(AssertionError):
    pass


def wait_until(predicate, message, timeout=WAIT):
    """The first true value of predicate(), asked again every tenth of a second; past timeout
    seconds an AssertionError names what was awaited (message)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + message)
        time.sleep(0.1)


# Run by `sh -c` in the new namespaces: loopback up, and the mount namespace recorded, so that a
# double that binds files over system ones (silent_name_server.py) knows it is a private one.
ENTER_NAMESPACES = ('ip link set lo up && VEXA_PRIVATE_MOUNTS=$(readlink /proc/self/ns/mnt) && '
                    'export VEXA_PRIVATE_MOUNTS && exec "$0" "$@"')


def enter_network_namespace(argv=None):
    """Re-executes this script inside a new network namespace with only loopback up (and a
    mount namespace of its own), unless it already runs in one. Without the right to make one,
    prints why and exits with SKIP_STATUS."""
    if os.environ.get(NAMESPACE_MARK) == "1":
        return
    argv = list(sys.argv if argv is None else argv)
    probe = subprocess.run(["unshare", "-n", "true"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if probe.returncode != 0:
        print("SKIPPED: a private network namespace needs root (unshare -n: %s)"
              % probe.stderr.decode(errors="replace").strip())
        sys.exit(SKIP_STATUS)
    env = dict(os.environ, **{NAMESPACE_MARK: "1"})
    command = ["unshare", "-n", "-m", "sh", "-c", ENTER_NAMESPACES, sys.executable, "-B"] + argv
    sys.exit(subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode)


class Run:
    """One run of the program; see Desktop.start."""

    def __init__(self, desktop, args, settings, env, time_limit, disable_usage, prepare=None):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="run-", dir=desktop.folder)
        self.home = os.path.join(self.folder, "home")
        self.settings_path = os.path.join(self.home, SETTINGS_NAME)
        os.makedirs(os.path.dirname(self.settings_path))
        if settings is not None:
            with open(self.settings_path, "w", encoding="utf-8") as f:
                f.write(settings)
        if prepare:
            prepare(self)
        self.xdg_open_log = os.path.join(self.folder, "xdg-open.jsonl")
        self.adb_log = os.path.join(self.folder, "adb.jsonl")
        self.environment = {
            "HOME": self.home,
            "PATH": SUPPORT + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": desktop.display,
            "LSAN_OPTIONS": "detect_leaks=0",
            "FAKE_XDG_OPEN_LOG": self.xdg_open_log,
            "FAKE_ADB_LOG": self.adb_log,
            "FAKE_ADB_STATE": os.path.join(self.folder, "adb.state"),
            "TMPDIR": self.folder,
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                self.environment[name] = os.environ[name]
        self.environment.update(env or {})
        self.args = (["-disable-usage"] if disable_usage else []) + list(args)
        self.time_limit = time_limit
        self.stdout_path = os.path.join(self.folder, "stdout.txt")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([desktop.binary] + self.args, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, env=self.environment,
                                            cwd=self.folder)
        self.started = time.monotonic()
        self.returncode = None
        self._window = None

    # -- the process
    def time_left(self):
        return max(0.0, self.started + self.time_limit - time.monotonic())

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout=None):
        """The exit status within timeout seconds from now (by default the rest of the run's
        time limit, and at least END_WAIT); the program is killed (and HarnessError raised)
        past the bound."""
        limit = max(self.time_left(), END_WAIT) if timeout is None else timeout
        try:
            self.returncode = self.process.wait(limit)
        except subprocess.TimeoutExpired:
            self.kill()
            raise HarnessError("vexa-orvella did not end within %g s; stderr:\n%s"
                               % (limit, self.stderr()[-3000:]))
        return self.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.returncode = self.process.wait()

    def stdout(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # -- files
    def settings(self):
        """The settings file's text, or None when there is none."""
        if not os.path.exists(self.settings_path):
            return None
        with open(self.settings_path, encoding="utf-8") as f:
            return f.read()

    def _json_lines(self, path):
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def xdg_open_calls(self):
        """The argument lists the fake xdg-open was started with."""
        return self._json_lines(self.xdg_open_log)

    def adb_calls(self):
        """The argument lists the fake adb was started with."""
        return self._json_lines(self.adb_log)

    # -- the window
    def window(self, timeout=60):
        """The program's mapped top-level window (WM_CLASS "vexa-orvella")."""
        if self._window is None:
            deadline = min(timeout, self.time_left())
            with X11(self.desktop.display) as x:
                end = time.monotonic() + deadline
                while True:
                    if not self.running():
                        raise HarnessError("vexa-orvella ended (status %s) before its window "
                                           "showed; stderr:\n%s" % (self.process.returncode,
                                                                    self.stderr()[-3000:]))
                    found = [w for w in x.find_windows(WM_CLASS) if x.viewable(w)]
                    if found:
                        self._window = found[0]
                        break
                    if time.monotonic() > end:
                        raise HarnessError("no window within %g s" % deadline)
                    time.sleep(0.05)
        return self._window

    def close(self):
        """The window manager's close message (WM_DELETE_WINDOW)."""
        with X11(self.desktop.display) as x:
            x.send_delete_window(self.window())

    def close_and_wait(self):
        """The close message, then the exit status within END_WAIT."""
        self.close()
        return self.wait(END_WAIT)

    def screenshot(self, name=None):
        """The window as a PNG in the artifacts folder, or without a name as the run's own
        "screen.png" (a look to check, not kept); returns its path."""
        if name is None:
            path = os.path.join(self.folder, "screen.png")
        else:
            path = os.path.join(self.desktop.artifacts, name + ".png")
        return take_screenshot(self.desktop.display, path, self.window())

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.environment,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=max(5.0, min(30.0, self.time_left())))
        if result.returncode != 0:
            raise HarnessError("xdotool %s: %s" % (args, result.stderr.decode(errors="replace")))
        return result.stdout.decode()

    def key(self, *keys):
        """Key presses in xdotool's names ("Return", "ctrl+c", "F1") to the focused window."""
        self.xdotool("windowfocus", "--sync", self.window(), "key", "--delay", "30", *keys)

    def type(self, text):
        self.xdotool("windowfocus", "--sync", self.window(), "type", "--delay", "30", text)

    def move(self, x, y):
        """The pointer to window coordinates."""
        self.xdotool("mousemove", "--window", self.window(), "--sync", x, y)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)

    def cover(self):
        """A screen-sized window on top, until the returned callable is called."""
        x = X11(self.desktop.display)
        cover = x.cover_screen()

        def uncover():
            x.destroy_window(cover)
            x.close()
        return uncover


class Desktop:
    """A private Xvfb, a scratch folder and the fake servers of a test; see the module text."""

    def __init__(self, binary, artifacts, keep=False):
        self.binary = os.path.abspath(binary)
        self.artifacts = os.path.abspath(artifacts)
        self.keep = keep
        self.folder = None
        self.xvfb = None
        self.runs = []
        self.servers = []
        self.name_servers = []
        self.name_server_log = None

    def __enter__(self):
        os.makedirs(self.artifacts, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="vexa-orvella-test-")
        self.xvfb = Xvfb().__enter__()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def display(self):
        return self.xvfb.display

    def fake_server(self, scenario=None, args=(), time_limit=TIME_LIMIT):
        """fake_server.py on loopback (FakeServer of fake_server_process.py)."""
        server = FakeServer(tempfile.mkdtemp(prefix="server-", dir=self.folder), scenario, args,
                            time_limit=time_limit)
        self.servers.append(server)
        return server

    def silent_name_server(self, options=""):
        """silent_name_server.py until the end of the test: from now on the resolver asks a
        server that never answers, and loopback has an address only it could name. The
        queries it has read are counted by name_queries()."""
        self.name_server_log = os.path.join(self.folder, "silent-name-server.jsonl")
        command = [sys.executable, "-B", os.path.join(SUPPORT, "silent_name_server.py"),
                   "--log", self.name_server_log]
        if options:
            command += ["--options", options]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   text=True)
        self.name_servers.append(process)
        ready, _, _ = select.select([process.stdout], [], [], 60)
        line = process.stdout.readline() if ready else ""
        if line != "PORT 53\n":
            raise HarnessError("the silent name server did not start: %r" % line)
        return process

    def name_queries(self):
        """The queries the silent name server has read and left unanswered so far."""
        if not self.name_server_log or not os.path.exists(self.name_server_log):
            return 0
        with open(self.name_server_log, encoding="utf-8") as f:
            return sum(1 for line in f if line.endswith("\n"))

    def start(self, *args, settings=SEED_SETTINGS, extra_settings="", env=None,
              time_limit=TIME_LIMIT, disable_usage=True, prepare=None):
        """Starts the program with these arguments (after -disable-usage unless told not to).
        settings: the settings file's text (None: no file); extra_settings is appended.
        prepare(run), when given, runs once the run's folders exist, before the program starts
        (run.folder, run.home, run.settings_path)."""
        text = None if settings is None else settings + extra_settings
        run = Run(self, args, text, env, time_limit, disable_usage, prepare)
        self.runs.append(run)
        return run

    def stop(self):
        for run in self.runs:
            run.kill()
        for server in self.servers:
            server.close()
        for process in self.name_servers:
            process.terminate()  # it takes its mount and address back
            process.wait()
            process.stdout.close()
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None
        if self.folder and not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)

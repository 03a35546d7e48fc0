#!/usr/bin/env python3
"""Program-level tests of vexa-orvella under the desktop harness (tests/support/orvella_harness.py):
window, close message, settings file, connection, failures, the obscured wait, the headless run
of scripts/run.sh desktop, the main window's keys and scripting console, CSV exports, the
chart presets and the axes of charts scrolled into view, -subscribe's message beside the status
bar's badges, the connection dialog, a metric dragged onto a chart and Esc ending such a drag
only, the drop prompt and the dragged name held over a stacked chart and over a gap's bar,
a second application chosen from the application list reopened by the return button or Esc, the
hover after a resize, failures of F1 and of hotkeys on the status bar, a frame capture on a
full disk, and the title before the status bar's badges.

Usage: orvella_test.py --binary PATH [--artifacts DIR] [unittest options]
"""
import functools
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from fake_server import NO_APPLICATION  # noqa: E402
from orvella_harness import Desktop, SEED_SETTINGS, SUPPORT, enter_network_namespace  # noqa: E402
from orvella_harness import WAIT, wait_until  # noqa: E402
from picture import (TEXT_CONTRAST, Picture, contrast_ratio, is_grey,  # noqa: E402
                     relative_luminance)
from screenshot import read_png  # noqa: E402
from x11_client import X11  # noqa: E402

GOLDEN = os.path.join(HERE, os.pardir, "settings", "golden", "VexaOrvella.cfg")
RUN_DESKTOP = os.path.join(SOURCE, "scripts", "run_desktop.py")
BINARY = None
ARTIFACTS = None
# What a run with the harness's settings changes in a file written from the defaults.
RUN_CHANGES = {
    "last_run_version": 'last_run_version = "1582212073";',
    "max_fps": "max_fps = 30;",
    "usage_stats_enabled": "usage_stats_enabled = false;",
}


# Charts of the fake server's metrics for "tcp" targets, top to bottom.
PRESETS = (
    'presets = {\n  tcp = {\n    charts = {\n'
    '      { { name = "CPU Load", uri = "metric.cpu.load" } },\n'
    '      { { name = "Frames per Second", uri = "metric.dx.fps" },'
    ' { name = "Frame Number", uri = "metric.dx.frame_number" } },\n'
    '      {},\n'
    '    },\n  },\n}\n')
# The tool bar's CSV button on the monitoring screen of the 800 x 600 window: the first of the
# button group centred in the tool bar below the status bar.
CSV_BUTTON = (323, 45)
# The tool bar's return button at its left end, and a spot of the side bar's metric list below
# its rows.
RETURN_BUTTON = (30, 45)
SIDE_BAR_SPACE = (60, 500)
# Seconds from the close request to the deadline of the shutdown's waits
# (OrvRemoteApp::kShutdownWait).
SHUTDOWN_WAIT = 5
# A line of the console's scrollback as savelog writes it: "[seconds level] text".
LOG_LINE = re.compile(r"^\[[0-9.]+ +\S* *\] (.*)$")


def golden_with_run_changes():
    """The golden file as a harness run leaves it: seeded values and what every start writes."""
    lines = open(GOLDEN, encoding="utf-8").read().split("\n")
    section = None
    for i, line in enumerate(lines):
        if re.match(r"^\w+ = \{$", line):
            section = line.split()[0]
        key = line.split(" = ")[0]
        if key in RUN_CHANGES:
            lines[i] = RUN_CHANGES[key]
        if section == "software_update" and line == "  enabled = true,":
            lines[i] = "  enabled = false,"
    return "\n".join(lines)


class ProgramTest(unittest.TestCase):
    """A private Xvfb and scratch folder per test. CTest runs each subclass as an entry of its
    own (orvella_program.<class>), side by side."""

    def setUp(self):
        self.desktop = Desktop(BINARY, ARTIFACTS)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.stop)

    def xprop(self, window, name, timeout=30):
        """The property as xprop prints it, once it is set (the title follows the mapping)."""
        def text():
            result = subprocess.run(["xprop", "-id", str(window), name], capture_output=True,
                                    env=dict(os.environ, DISPLAY=self.desktop.display),
                                    timeout=30)
            printed = result.stdout.decode()
            return printed if "not found" not in printed else None
        return wait_until(text, "the window's " + name, timeout)


class WindowTest(ProgramTest):
    """The window, the close message, the settings file and the obscured wait."""

    def test_window_close_message_and_settings_file(self):
        run = self.desktop.start()
        window = run.window()
        with X11(self.desktop.display) as x:
            self.assertEqual(x.window_class(window), ("vexa-orvella", "vexa-orvella"))
            attributes = x.attributes(window)
            self.assertEqual((attributes.width, attributes.height), (800, 600))
        self.assertIn('"Brenmar(R) VEXA Orvella"', self.xprop(window, "WM_NAME"))
        self.assertIn("program specified minimum size: 640 by 480",
                      self.xprop(window, "WM_NORMAL_HINTS"))
        self.assertIn("WM_DELETE_WINDOW", self.xprop(window, "WM_PROTOCOLS"))
        painted(run, "WindowTest.first_screen")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertEqual(run.settings(), golden_with_run_changes())

    def test_obscured_window_still_polls_and_closes(self):
        # The device manager keeps asking the fake adb for devices while nothing is drawn.
        run = self.desktop.start()
        run.window()
        uncover = run.cover()
        try:
            # The cover is on the screen when cover() returns. A poll under way then may have
            # begun before the program saw it; the one after has not.
            before = len(run.adb_calls())
            wait_until(lambda: len(run.adb_calls()) >= before + 2, "adb polls while obscured")
            self.assertEqual(run.close_and_wait(), 0, run.stderr())
        finally:
            uncover()


class OptionsTest(ProgramTest):
    """The command line: a connection at start, the console, failures to start."""

    def test_connect_option_reaches_the_server(self):
        server = self.desktop.fake_server()
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port)
        run.window()
        hello = server.wait_for("hello", timeout=60)
        self.assertTrue(hello[0]["valid"])
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    def test_enable_console_option_is_announced(self):
        run = self.desktop.start("-enable-console", "-perf")
        run.window()
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertEqual(run.stdout(), "console enabled\n")
        self.assertIn("perf = true;", run.settings())

    def test_failures_print_their_key_and_end_with_status_1(self):
        cases = [
            ("bad address", ["-connect:127.0.0.1:"], {}, "g_strOrv.address.invalid_format"),
            ("no display", [], {"DISPLAY": ":4711"}, "g_strOrv.orv.open_display_fail"),
        ]
        for name, args, env, key in cases:
            with self.subTest(name):
                run = self.desktop.start(*args, env=env)
                self.assertEqual(run.wait(), 1)
                self.assertEqual(run.stderr().strip().splitlines()[-1], key)


class ShutdownTest(ProgramTest):
    """What the end of a run keeps: a broken settings file, the threads' end."""

    def test_unreadable_settings_file_is_kept_as_bak(self):
        broken = "max_fps = = 30\n"
        run = self.desktop.start(settings=broken)
        run.window()
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn('kept as "%s.bak"' % run.settings_path, run.stderr())
        with open(run.settings_path + ".bak", encoding="utf-8") as f:
            self.assertEqual(f.read(), broken)
        self.assertTrue(run.settings().startswith("-- this file was automatically generated"))

    def test_settings_path_that_is_a_link(self):
        # Tests make their pipes and device nodes in their own folder: the program may run as root.
        broken = "max_fps = = 30\n"

        def to_broken_file(run):
            os.makedirs(os.path.join(run.folder, "dotfiles"))
            run.target = os.path.join(run.folder, "dotfiles", "orvella.cfg")
            with open(run.target, "w", encoding="utf-8") as f:
                f.write(broken)
            os.symlink(run.target, run.settings_path)

        def to_pipe(run):
            run.target = os.path.join(run.folder, "settings.pipe")
            os.mkfifo(run.target)
            os.symlink(run.target, run.settings_path)

        with self.subTest("a broken file: the link stays, the backup lies beside the file"):
            run = self.desktop.start(settings=None, prepare=to_broken_file)
            run.window()
            self.assertEqual(run.close_and_wait(), 0, run.stderr())
            self.assertIn('kept as "%s.bak"' % run.target, run.stderr())
            self.assertEqual(os.readlink(run.settings_path), run.target)
            with open(run.target + ".bak", encoding="utf-8") as f:
                self.assertEqual(f.read(), broken)
            self.assertTrue(run.settings().startswith("-- this file was automatically generated"))
            self.assertFalse(os.path.lexists(run.settings_path + ".bak"))

        with self.subTest("a pipe without a writer: the start goes on, the pipe stays"):
            run = self.desktop.start(settings=None, prepare=to_pipe)
            run.window()
            self.assertEqual(run.close_and_wait(), 0, run.stderr())
            self.assertIn("is not a regular file", run.stderr())
            self.assertTrue(stat.S_ISFIFO(os.stat(run.target).st_mode))
            self.assertEqual(os.readlink(run.settings_path), run.target)
            name = os.path.basename(run.settings_path)  # no backup, no temporary file
            self.assertEqual([entry for entry in os.listdir(os.path.dirname(run.settings_path))
                              if entry.startswith(name)], [name])

    def test_update_check_and_usage_threads_end_with_the_program(self):
        # Both reach for hosts under .invalid, which fail in the namespace without a network.
        run = self.desktop.start(settings="max_fps = 30\n", disable_usage=False)
        run.window()
        painted(run)  # the application, which starts both threads, is up
        started = time.monotonic()
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertLess(time.monotonic() - started, 60)
        self.assertIn("usage_stats_enabled = true;", run.settings())


    def test_window_goes_at_once_and_the_program_soon_with_a_silent_name_server(self):
        # The update and usage threads wait in reverse lookups that take 10 s a local address
        # (two tries of 5 s); then the usage client posts its start hit, whose name lookup waits
        # too. Wherever the close request comes, from the moment the window shows, the window goes
        # before the shutdown's waits (up to their deadline, 5 s from the close) and the program
        # within 7 s. What a loaded machine makes slower is the last pass and the teardown before
        # the waits; that the window is gone while the program still waits holds at any load.
        self.desktop.silent_name_server()

        def into_the_first_lookups(seconds):
            def moment(run, queries):
                wait_until(lambda: self.desktop.name_queries() > queries, "the first query")
                asked = time.monotonic()
                wait_until(lambda: time.monotonic() - asked > seconds,
                           "%g s into the lookups" % seconds)
            return moment

        def after_the_usage_thread(run, queries):
            # It logs the start hit just before it ends.
            wait_until(lambda: "&ea=start" in ga_log(run), "the session-start hit")

        moments = (
            # As soon as the window can be closed.
            ("right after the window maps", None),
            ("at once", lambda run, queries: None),
            # The usage thread ends before the shutdown's deadline, its start hit still posting.
            ("5.5 s into the first lookups", into_the_first_lookups(5.5)),
            # The close waits for the usage client's set-up, which then sends the end hit.
            ("8.5 s into the first lookups", into_the_first_lookups(8.5)),
            ("just after the usage thread has ended", after_the_usage_thread),
        )
        for moment, reach in moments:
            with self.subTest(moment):
                queries = self.desktop.name_queries()
                run = self.desktop.start(settings="max_fps = 30\n", disable_usage=False,
                                         env={"VEXA_GA_LOG_ENABLE": "1"})
                window = run.window()
                if reach:
                    # The title is set once the application object is built, before the loop.
                    self.assertIn("Orvella", self.xprop(window, "WM_NAME", timeout=WAIT))
                    reach(run, queries)
                with X11(self.desktop.display) as x:
                    closed = time.monotonic()
                    x.send_delete_window(window)
                    while run.running() and x.viewable(window):
                        self.assertLess(time.monotonic() - closed,
                                        SHUTDOWN_WAIT, "the window stays on")
                        time.sleep(0.02)
                    unmapped = time.monotonic() - closed
                    waiting = run.running()
                self.assertEqual(run.wait(), 0, run.stderr())
                ended = time.monotonic() - closed
                print("close %.1f s after the start (%s): unmapped after %.2f s, ended after "
                      "%.2f s" % (closed - run.started, moment, unmapped, ended))
                self.assertTrue(waiting, "the window went only with the program, after %.2f s"
                                % unmapped)
                self.assertLessEqual(ended, 7.0, run.stderr())
                self.assertIn("usage_stats_enabled = true;", run.settings())


def ga_log(run):
    """The usage client's event log of the run ("VEXA_GA_LOG_ENABLE" set to "1"), or ""."""
    path = os.path.join(run.home, "VEXA", "GA_event.log")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


class RunScriptTest(ProgramTest):
    """scripts/run.sh desktop, minus the build."""

    def test_run_script_without_a_display_leaves_a_screenshot(self):
        # Its own Xvfb (no DISPLAY), the stand-in server, a PNG of the window.
        home = os.path.join(self.desktop.folder, "run-script-home")
        os.makedirs(os.path.join(home, "VEXA"))
        with open(os.path.join(home, "VEXA", ".VexaOrvella.cfg"), "w", encoding="utf-8") as f:
            f.write(SEED_SETTINGS)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(HOME=home, LANG="C.UTF-8", LSAN_OPTIONS="detect_leaks=0",
                   PATH=SUPPORT + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                   FAKE_ADB_LOG=os.path.join(home, "adb.jsonl"),
                   FAKE_ADB_STATE=os.path.join(home, "adb.state"))
        result = subprocess.run([sys.executable, "-B", RUN_DESKTOP, BINARY, "-disable-usage"],
                                env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=180)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        self.assertIn("Stand-in measurement server on 127.0.0.1:", result.stderr.decode())
        printed = re.findall(r"^Screenshot: (.+)$", result.stdout.decode(), re.M)
        self.assertEqual(len(printed), 1, result.stdout)
        width, height, _ = read_png(printed[0])
        self.assertEqual((width, height), (800, 600))
        with open(os.path.join(home, "VEXA", ".VexaOrvella.cfg"), encoding="utf-8") as f:
            self.assertIn("max_fps = 30;", f.read())


def start_connected(desktop, *args, settings=SEED_SETTINGS + PRESETS):
    """A run connected to a fake server, its "System View" on the monitoring screen, samples
    flowing."""
    server = desktop.fake_server()
    run = desktop.start("-connect:127.0.0.1:%d" % server.port, *args, settings=settings)
    run.window()
    server.wait_for("stream_start", timeout=WAIT)
    wait_until(lambda: shown(run, None, on_charts), "the monitoring screen")
    return run


def enter(run, line):
    """A line typed into the shown console."""
    run.type(line)
    run.key("Return")


def console_lines(run, name="console"):
    """The console's lines, written by typing savelog(path) into the shown console."""
    path = os.path.join(run.folder, name + ".txt")
    enter(run, 'savelog("%s")' % path)
    wait_until(lambda: os.path.exists(path), path)
    with open(path, encoding="utf-8") as f:
        return [LOG_LINE.match(line).group(1) for line in f.read().splitlines()]


class ConsoleTest(ProgramTest):
    def test_console_prints_values_and_quit_saves_the_history(self):
        run = self.desktop.start("-enable-console")
        run.window()
        painted(run)
        run.key("grave")
        for line in ("1+2", "x = 40", "x + 2", "x +"):
            enter(run, line)
        lines = console_lines(run)
        self.assertIn("3", lines)
        self.assertIn("42", lines)
        self.assertIn('syntax error [string "x +"]:1: syntax error near \'+\'', lines)
        run.screenshot("ConsoleTest.console")

        enter(run, "quit()")
        self.assertEqual(run.wait(), 0, run.stderr())
        settings = run.settings()
        self.assertIn('"1+2"', settings)
        self.assertIn('"quit()"', settings)

    def test_hidden_key_sequence_enables_the_console(self):
        # Typed on the monitoring screen, away from the connection dialog's address edit.
        run = start_connected(self.desktop)
        run.click(500, 300)
        run.key("grave")  # no console yet: nothing happens
        run.type("travebk wuz")  # the keys without Shift
        run.key("grave")
        enter(run, "quit()")
        self.assertEqual(run.wait(), 0, run.stderr())

    def test_chart_setting_changed_in_the_console_applies_at_once(self):
        run = start_connected(self.desktop, "-enable-console")
        before = self.white_pixels(run, "ConsoleTest.grid_before")
        run.key("grave")
        enter(run, "cfg.chart.grid_color = -1")  # opaque white grid lines
        run.key("grave")
        wait_until(lambda: self.white_pixels(run, "ConsoleTest.grid_after") > before + 500,
                   "white grid lines (%d white pixels before)" % before)
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn("grid_color = -1,", run.settings())

    def white_pixels(self, run, name):
        """Pure white pixels of the chart column (right of the side bar, below the tool bar)."""
        width, _, rgb = read_png(run.screenshot(name))
        count = 0
        for y in range(80, 580):
            row = rgb[3 * (y * width + 260):3 * (y * width + 790)]
            count += sum(1 for x in range(0, len(row), 3) if row[x:x + 3] == b"\xff\xff\xff")
        return count


class KeysTest(ProgramTest):
    def test_user_hotkey_runs_its_lua(self):
        log = os.path.join(self.desktop.folder, "hotkey.txt")
        settings = SEED_SETTINGS + (
            'hotkeys = {\n  ["Ctrl+Shift+Q"] = "print(\'hotkey ran\') savelog(\'%s\') quit()",\n}\n'
            % log)
        run = self.desktop.start(settings=settings)
        run.window()
        painted(run)
        run.key("ctrl+shift+q")
        self.assertEqual(run.wait(), 0, run.stderr())
        with open(log, encoding="utf-8") as f:
            self.assertIn("hotkey ran", f.read())

    def test_f1_opens_the_documentation_page_as_one_argument(self):
        run = self.desktop.start()
        run.window()
        painted(run)
        run.key("F1")
        calls = wait_until(run.xdg_open_calls, "xdg-open")
        self.assertEqual(len(calls), 1, calls)
        self.assertEqual(len(calls[0]), 1, calls)
        self.assertRegex(calls[0][0], r"^https?://\S+/Window_Connection_Android\.htm$")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


def crop(path, left, top, width, height):
    """The RGB bytes of a rectangle of a screenshot, row by row."""
    image_width, _, rgb = read_png(path)
    return b"".join(rgb[3 * (y * image_width + left):3 * (y * image_width + left + width)]
                    for y in range(top, top + height))


class HoverTest(ProgramTest):
    """The highlight of the button under a resting pointer after the window's layout moved the
    button away from it."""

    # The CSV button's centre in an 800-pixel window; the tool bar centres its button group,
    # so 200 pixels more width move it 100 to the right.
    BOX = 14  # the square around the centre that is compared

    def button(self, run, name, centre_x):
        path = run.screenshot(name)
        return crop(path, centre_x - self.BOX // 2, CSV_BUTTON[1] - self.BOX // 2, self.BOX,
                    self.BOX)

    def buttons(self, run, name):
        """The tool bar's row of buttons, left of the read-out whose values change."""
        return crop(run.screenshot(name), 0, CSV_BUTTON[1] - 12, 620, 24)

    def resize(self, run, width, height):
        """Returns once the tool bar has moved its buttons for the new width and come to rest,
        the pointer's highlight included."""
        before = self.buttons(run, "HoverTest.before_resize")
        run.xdotool("windowsize", run.window(), width, height)
        seen = {}

        def moved_and_still():
            now = self.buttons(run, "HoverTest.resizing")
            still = now == seen.get("last")
            seen["last"] = now
            return now != before and still
        wait_until(moved_and_still, "the tool bar laid out for a width of %d" % width)

    def test_a_button_moved_away_by_a_resize_loses_its_highlight(self):
        run = start_connected(self.desktop)
        moved_x = CSV_BUTTON[0] + 100
        run.move(700, 400)  # over the charts
        self.resize(run, 1000, 600)
        normal = self.button(run, "HoverTest.normal_wide", moved_x)
        self.resize(run, 800, 600)
        run.move(*CSV_BUTTON)
        wait_until(lambda: self.button(run, "HoverTest.hovered", CSV_BUTTON[0]) != normal,
                   "the hovered button's highlight")

        self.resize(run, 1000, 600)  # the pointer rests where the button was
        moved = self.button(run, "HoverTest.moved_away", moved_x)
        self.assertTrue(moved == normal, "the button keeps its highlight away from the pointer")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


def error_icon_shown(path):
    """The status bar's level icon at its left end is the error icon (reddish pixels)."""
    width, _, rgb = read_png(path)
    pixels = (rgb[3 * (y * width + x):3 * (y * width + x) + 3] for y in range(22) for x in range(22))
    return sum(1 for r, g, _ in pixels if r > g + 50) > 20


class FailureMessageTest(ProgramTest):
    """F1 without an xdg-open to start, and a hotkey for an action the server does not offer,
    show on the status bar with the error icon, not only on standard error or in the console."""

    def shows_error(self, run, name):
        deadline = time.monotonic() + WAIT
        while not error_icon_shown(run.screenshot(name)):
            if time.monotonic() > deadline:
                raise AssertionError(name + ": no error on the status bar")
            time.sleep(0.1)

    def test_f1_without_opener_and_an_unoffered_action_show_on_the_status_bar(self):
        # PATH holds xdotool and nothing else: no xdg-open.
        tools = os.path.join(self.desktop.folder, "tools")
        os.makedirs(tools)
        os.symlink(shutil.which("xdotool"), os.path.join(tools, "xdotool"))
        server = self.desktop.fake_server({"time_limit": 120, "actions": []})
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port, env={"PATH": tools})
        run.window()
        server.wait_for("hello", timeout=WAIT)
        wait_until(lambda: shown(run, None, on_charts), "the monitoring screen")
        self.assertFalse(error_icon_shown(run.screenshot("FailureMessageTest.before")))
        run.key("F1")
        self.shows_error(run, "FailureMessageTest.help")
        # Each message stands 2 s (statusbar.msg_duration); the help text takes two lines.
        wait_until(lambda: not error_icon_shown(run.screenshot("FailureMessageTest.idle")),
                   "the help message to pass")
        run.key("ctrl+shift+p")  # "Toggle Play/Pause"; the server offers no action
        self.shows_error(run, "FailureMessageTest.hotkey")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn("xdg-open could not be started", run.stderr())


class CaptureFailureTest(ProgramTest):
    """A frame capture whose file can't be written, ~/VEXA being full: told on the status bar and
    in the console with the catalogue's text, and the program runs on and saves its settings."""

    def test_a_capture_on_a_full_disk_is_told_and_the_program_runs_on(self):
        # The server answers the capture with a trace block larger than the folder's room.
        server = self.desktop.fake_server({"time_limit": 120, "reactions": {"303": [
            {"code": 310, "hex": "43" * (256 << 10)},
            {"code": 303, "actions": [{"id": 0, "flags": 1}]}]}})
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port, "-enable-console",
                                 settings=SEED_SETTINGS + PRESETS)
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        wait_until(lambda: shown(run, None, on_charts), "the monitoring screen")
        # A small file system over the per-user folder, in the test's own mount namespace; the
        # program read its settings before and writes them there at the end.
        folder = os.path.join(run.home, "VEXA")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        run.click(500, 300)
        run.key("ctrl+shift+c")
        wait_until(lambda: [m for m in server.messages(303) if m["fields"].get("action") == 0],
                   "the capture asked of the server")
        run.key("grave")
        failure = "Failed to write captured graphics data. Contact the Vexa support team."
        wait_until(lambda: failure in console_lines(run), "the failure in the console")
        run.screenshot("CaptureFailureTest.console")
        self.assertNotIn("g_strOrv", "\n".join(console_lines(run)))
        self.assertEqual(os.listdir(folder), [])  # the partial file is gone
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn("max_fps = 30;", run.settings())


class CsvExportTest(ProgramTest):
    def csv_files(self, run):
        found = []
        for root, _, files in os.walk(run.folder):
            found += [os.path.join(root, f) for f in files if f.endswith(".csv")]
        return found

    def test_export_from_the_console_and_the_tool_bar_writes_files(self):
        run = start_connected(self.desktop, "-enable-console")
        run.key("grave")
        path = os.path.join(run.folder, "typed.csv")
        enter(run, 'csv_export("%s")' % path)
        wait_until(lambda: written(path), "rows in " + path)
        enter(run, "csv_export()")  # stops the running export
        wait_until(lambda: written(path), path)

        run.key("grave")  # the console hides
        run.click(*CSV_BUTTON)
        files = wait_until(lambda: [f for f in self.csv_files(run) if f != path and written(f)],
                           "rows in the button's file")
        run.click(*CSV_BUTTON)
        wait_until(lambda: written(files[0]), files[0])
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


class SubscribeMessageTest(ProgramTest):
    """-subscribe's message about the metrics a chart leaves out, given with -connect, wraps to
    the room that the status bar's badges leave once the connection brings them: no line of it
    runs under them."""

    SCENARIO = {"time_limit": 120,
                "system_info": [["API", "OpenGL 4.6"], ["Res", "1920x1080"], ["VSync", "ON"],
                                ["ContextInfo", "Context 0x1"]]}
    BAND = 22  # the status bar's height
    MESSAGE = (180, 180, 180)  # the message colour

    def test_the_message_wraps_beside_the_badges(self):
        extra = ["metric.extra.left_out_number_%02d" % i for i in range(14)]
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 "-subscribe:metric.cpu.load+metric.dx.fps+%s" % "+".join(extra))
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        widest = os.path.join(self.desktop.artifacts, "SubscribeMessage.widest.png")
        background, right, seen = None, None, 0
        deadline = time.monotonic() + 30
        # Every screenshot until the message has passed (2 s a line); the one it reaches
        # farthest right in is kept.
        while time.monotonic() < deadline:
            path = run.screenshot()
            shot = Picture(path)
            background = background or shot.pixel(shot.width // 2, 1)
            message = [x for x, y in shot.points((0, 0, shot.width, self.BAND))
                       if shot.pixel(x, y) == self.MESSAGE]
            if message:
                if right is None or max(message) > right:
                    right = max(message)
                    shutil.copy(path, widest)
                seen = time.monotonic()
            elif right is not None and time.monotonic() - seen > 3:
                break
            time.sleep(0.1)
        self.assertIsNotNone(right, "no message on the status bar")
        # The badges' left edge, from a screenshot without the message: the run of pixels
        # other than the bar's background that ends at its right end, gaps of 30 pixels at most.
        shot = Picture(run.screenshot("SubscribeMessage.badges"))
        lit = sorted({x for x, y in shot.points((shot.width // 3, 2, shot.width, self.BAND - 2))
                      if max(abs(a - b) for a, b in zip(shot.pixel(x, y), background)) > 24})
        self.assertTrue(lit and lit[-1] > shot.width - 40, "no badges in " + shot.path)
        left = lit[-1]
        for x in reversed(lit):
            if left - x > 30:
                break
            left = x
        self.assertLess(right, left, "the message runs under the badges from x %d in %s"
                        % (left, widest))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn("left out: metric.extra.left_out_number_02, ", run.stderr())

    def test_the_message_shows_with_the_connection_when_no_badges_come(self):
        """A server without system information brings no badges: the message shows as soon as
        the connection is made, not when a wait for badges (10 s) runs out."""
        extra = ["metric.extra.left_out_number_%02d" % i for i in range(6)]
        server = self.desktop.fake_server({"time_limit": 120})  # sends no 306
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 "-subscribe:metric.cpu.load+metric.dx.fps+%s" % "+".join(extra))
        run.window()
        window, hello = time.monotonic(), None

        def message():
            """Whether the bar shows the message: a line of its colour far longer than the
            other messages of the run ("Connecting to 127.0.0.1:<port>")."""
            nonlocal hello
            if hello is None and server.events("hello"):
                hello = time.monotonic()
            shot = Picture(run.screenshot("SubscribeMessage.no_badges"))
            return any(shot.pixel(x, y) == self.MESSAGE
                       for x, y in shot.points((shot.width * 2 // 3, 0, shot.width, self.BAND)))
        wait_until(message, "the message on the status bar")
        seen = time.monotonic()
        self.assertIsNotNone(hello, "no connection")
        sys.stderr.write("the message %.1f s after the window, %.1f s after the hello\n"
                         % (seen - window, seen - hello))
        self.assertLess(seen - hello, 7, "the message waited for badges")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


class StatusBarTitleTest(ProgramTest):
    """The title posted for the application watched ("Monitoring: <name> (VM ID: <pid>)") stops
    before the status bar's badges, cut short: with a 62-character name (an Android package and
    activity) at 800 pixels, and in a window narrowed to 420 (below the least size the window
    asks for, which no window manager holds it to here)."""

    NAME = "com.example.verylongcompanyname.games.racing.MainGameActivity2"
    SCENARIO = dict(SubscribeMessageTest.SCENARIO,
                    applications=[{"id": 1, "pid": 4242, "name": NAME, "category": "Games"}],
                    current_application={"id": 1, "pid": 4242})
    BAND = 22  # the status bar's height
    GAP = 15  # wider than the gaps between the badges, narrower than the one left of them

    @classmethod
    def lit_columns(cls, shot):
        """The columns of the bar holding a pixel other than its background."""
        background = shot.commonest((0, 0, shot.width, cls.BAND))
        return sorted({x for x, y in shot.points((0, 1, shot.width, cls.BAND - 1))
                       if max(abs(a - b) for a, b in zip(shot.pixel(x, y), background)) > 24})

    def test_the_title_stops_before_the_badges(self):
        self.assertEqual(len(self.NAME), 62)
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port)
        run.window()
        for width in (800, 420):
            if width != 800:
                run.xdotool("windowsize", run.window(), width, 600)

            seen = {}

            def bar_at_rest():
                """The bar's picture once it shows the title and the badges, as the last one
                did (the charts below it scroll)."""
                shot = Picture(run.screenshot("StatusBarTitle.%d" % width))
                band = [shot.row(y) for y in range(self.BAND)]
                lit = self.lit_columns(shot)
                shown = (shot.width == width and band == seen.get("band")
                         and any(20 <= x < 40 for x in lit) and lit[-1] > width - 20)
                seen["band"] = band
                return shot if shown else None
            shot = wait_until(bar_at_rest, "the title and the badges at %d px" % width)
            lit = self.lit_columns(shot)
            badges = lit[-1]  # the left edge of the run of columns that ends at the right
            for x in reversed(lit):
                if badges - x > self.GAP:
                    break
                badges = x
            title = [x for x in lit if x < badges]
            self.assertTrue(title, "the title runs into the badges in %s: lit from x %d to the "
                            "right end" % (shot.path, badges))
            sys.stderr.write("%d px: the title ends at x %d, the badges begin at %d\n"
                             % (width, title[-1], badges))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


class ChartPresetTest(ProgramTest):
    def test_charts_of_the_target_kind_come_back_and_closing_saves_them(self):
        # Without -subscribe the first connection to a "tcp" target replaces the first chart by
        # that kind's saved charts; the charts of -subscribe are the ones the first connection
        # shows and subscribes. Closing saves the charts as the kind's, top to bottom. A chart
        # takes four metrics: the ones past them are told on standard error (the server accepts
        # the metrics of its list only).
        past_four = ["metric.x.a", "metric.x.b", "metric.x.c", "metric.x.d"]
        cases = [
            ("preset", [], ["metric.cpu.load", "metric.dx.fps", "metric.dx.frame_number"], None,
             None),
            ("subscribe", ["-subscribe:metric.dx.fps+metric.cpu.load"],
             ["metric.dx.fps", "metric.cpu.load"], None, None),
            ("subscribe_past_four",
             ["-subscribe:metric.cpu.load;%s+metric.dx.fps+metric.dx.frame_number"
              % "+".join(past_four)],
             ["metric.cpu.load"], ["metric.cpu.load"] + past_four,
             "-subscribe: chart 2 shows at most 4 metrics; left out: metric.dx.fps, "
             "metric.dx.frame_number\n"),
        ]
        for name, args, subscribed_uris, charts, told in cases:
            with self.subTest(name):
                charts = charts or subscribed_uris
                run = start_connected(self.desktop, *args)
                server = self.desktop.servers[-1]
                subscribed = wait_until(lambda: [e for e in server.events("subscribed")
                                                 if e["uris"]], "a subscription")
                self.assertEqual(sorted(subscribed[-1]["uris"]), sorted(subscribed_uris))
                run.screenshot("ChartPresetTest.%s" % name)
                self.assertEqual(run.close_and_wait(), 0, run.stderr())
                if told:
                    self.assertIn(told, run.stderr())
                saved = run.settings()
                tcp = saved[saved.index("tcp = {", saved.index("presets = {")):]
                tcp = tcp[:tcp.index("\n  },\n")]
                self.assertEqual(re.findall(r'uri = "([^"]+)"', tcp), charts)


class ChartPicture(Picture):
    """A picture of the chart column. Its plot frames are looked for once: every check of the
    picture reads them, and finding them is the slow part of looking at it."""

    @functools.cached_property
    def plots(self):
        """(left, top, right, bottom, label area's right) of the plot frame of every chart wholly
        in view, top to bottom."""
        grey = (127, 127, 127)
        plots = []
        for left, top, right, _, _ in ArtTest.label_areas(self):
            frame = [x for x in range(left, right) if self.pixel(x, top - 1) == grey]
            if not frame:
                continue
            plot_right, plot_top = frame[-1], top - 1
            while plot_top > 0 and self.pixel(plot_right, plot_top - 1) == grey:
                plot_top -= 1
            # A frame cut off by the top of the column has no top edge; one scrolled so far that
            # only its bottom row shows is no frame either.
            if top - 1 - plot_top > 8 and self.pixel(plot_right - 8, plot_top) == grey:
                plots.append((frame[0], plot_top, plot_right, top - 1, right))
        return plots


def level_charts(count):
    """Settings whose "tcp" charts are count charts of the one metric of ChartAxisTest."""
    return ('presets = {\n  tcp = {\n    charts = {\n'
            + '      { { name = "Level", uri = "metric.level" } },\n' * count
            + '    },\n  },\n}\n')


class ChartAxisTest(ProgramTest):
    """Charts that come back show the axis of their data from their first frame on: charts of one
    metric, the column scrolled down by the wheel, or the window covered while a peak came and
    went or for a long while."""

    SCENARIO = {
        "time_limit": 120,
        "metrics": [{"uri": "metric.level", "name": "Level", "units": "ms", "group": ""}],
        # Always on the level of top 1100.
        "samples": {"rate": 30.0, "values": [500, 900]},
    }
    # Thirty charts, most of them below the column's end: the wheel brings charts into view that
    # were never drawn, and a long cover leaves many charts to catch up at once.
    PRESET = level_charts(30)

    def test_charts_scrolled_into_view_show_the_axis_of_those_in_view(self):
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 settings=SEED_SETTINGS + self.PRESET)
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        shot = wait_until(lambda: self.axis_at_rest(run), "charts in view with one axis at rest")
        bar = (shot.width - 12, 0, shot.width, shot.height)
        before = shot.colours(bar)
        run.move(shot.width // 2, shot.height * 2 // 3)
        run.xdotool("click", "--repeat", 12, "--delay", 20, 5)
        # Each chart that comes into view, during the scroll's glide and after it, has the axis
        # of the rest from its first frame on: every picture of the next seconds shows one.
        # A loaded machine may take a while to take the clicks: the pictures go on until three
        # seconds after the scroll bar first moved.
        scrolled = False
        end = time.monotonic() + 3
        deadline = time.monotonic() + WAIT
        while time.monotonic() < end or (not scrolled and time.monotonic() < deadline):
            shot = ChartPicture(run.screenshot("ChartAxisTest.scrolled"))
            self.assertIsNotNone(self.one_axis(shot), "charts in view with different axes")
            if not scrolled and shot.colours(bar) != before:
                scrolled = True
                end = max(end, time.monotonic() + 3)
        self.assertTrue(scrolled, "the scroll bar never moved")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    # A value of 2 (the level of top 3) with two peaks of 100 (the level of top 150), each a third
    # of the plot: one seen as it comes, one while the window is covered. At 30 pixels a second
    # the plots show some 18 s: the quiet time between the peaks lets the first leave the plots
    # and the axis come back to rest before the cover.
    LIVE, COVERED, PEAK = 8, 39, 6
    # Eight charts: more than the column shows, and fewer for a loaded machine to draw.
    COVERED_PRESET = level_charts(8)
    COVERED_SCENARIO = {
        "time_limit": 240,
        "metrics": SCENARIO["metrics"],
        "samples": {"rate": 30.0, "values": ([2] * (30 * LIVE) + [100] * (30 * PEAK)
                                             + [2] * (30 * (COVERED - LIVE - PEAK))
                                             + [100] * (30 * PEAK) + [2] * 3000)},
    }

    def test_charts_show_a_peak_that_came_while_the_window_was_covered(self):
        # The bounds only cap a hang: the states waited for come later on a loaded machine.
        server = self.desktop.fake_server(self.COVERED_SCENARIO, time_limit=240)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 settings=SEED_SETTINGS + self.COVERED_PRESET
                                 + "chart = {\n  sliding_speed = 30,\n}\n", time_limit=240)
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        started = time.monotonic()

        def at_rest(name, since, accept):
            """A picture of the axis at rest from that moment on that passes the check (a loaded
            machine may draw the peak later and end a glide later)."""
            self.wait_till(started + since)
            return wait_until(lambda: (lambda shot: shot and accept(shot) and shot)(
                self.axis_at_rest(run)), name)
        # The charts that see the peak come rise to its axis and hold it while it is in view,
        # then come back to the quiet axis.
        peak = self.one_axis(at_rest("the axis of the peak", self.LIVE + self.PEAK + 1,
                                     self.peak_in_view))
        shot = at_rest("the axis after the peak", self.COVERED - 6,
                       lambda shot: self.one_axis(shot) != peak and not self.peak_in_view(shot))
        # The server's times start with the stream, the program's clock with the program, seconds
        # before on a loaded machine: the samples are drawn that much left of the plots' right
        # edge, and leave them that much sooner.
        early = self.line_lag(shot)
        seconds = self.plot_width(ChartPicture(run.screenshot())) / 30.0
        # No frames run while the window is covered: the second peak comes and goes unseen. The
        # cover goes when three of its six seconds are left in the plots, too few to raise a fit
        # from the level before (a fifth of the plot), enough to hold the level of a chart that
        # saw the peak come.
        self.wait_till(started + self.COVERED - 3)
        uncover = run.cover()
        try:
            self.wait_till(started + self.COVERED + self.PEAK + seconds - early - 3)
        finally:
            uncover()
        # Every picture of the charts in the 2 s from the first after the cover shows the line in
        # all of them, and while the peak is in the plots, the peak's axis. Its last half second
        # is left out: the fit's window ends at the newest sample and the plots at their clock,
        # a fraction of a second apart after a cover, so the last columns of the peak drawn may
        # already be out of the fit.
        shown = []
        for number, path in enumerate(self.pictures_after_cover(run, 2), 1):
            shot = ChartPicture(path)
            if not self.lines_in_every_plot(shot):
                self.fail("empty plots in picture %d after the cover: %s"
                          % (number, self.keep(path, "uncovered")))
            if self.peak_in_view(shot, inside=15):
                shown.append(shot)
        self.assertTrue(shown, "the first frame after the cover came after the peak had gone")
        for number, shot in enumerate(shown):
            if self.one_axis(shot) != peak:
                self.fail("picture %d of %d after the cover went shows another axis: %s"
                          % (number + 1, len(shown), self.keep(shot.path, "uncovered")))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    def test_charts_show_their_data_from_the_first_frame_after_a_long_cover(self):
        # The bounds only cap a hang: thirty charts start slowly on a loaded machine.
        server = self.desktop.fake_server(dict(self.SCENARIO, time_limit=240), time_limit=240)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 settings=SEED_SETTINGS + self.PRESET, time_limit=240)
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        wait_until(lambda: self.lines_in_every_plot(ChartPicture(run.screenshot())),
                   "the lines in the plots")
        uncover = run.cover()
        try:
            time.sleep(10)
        finally:
            uncover()
        pictures = self.pictures_after_cover(run, 4)
        for number, path in enumerate(pictures, 1):
            if not self.lines_in_every_plot(ChartPicture(path)):
                self.fail("empty plots in picture %d of %d after the cover: %s"
                          % (number, len(pictures), self.keep(path, "long_cover")))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    def pictures_after_cover(self, run, seconds):
        """The paths of pictures taken back to back from the first that shows the charts after
        the cover (a loaded machine may take seconds for that frame) through the seconds after
        it. They are looked at afterwards: looking at one takes longer than a frame, and what
        the tests look for may last only a second or two."""
        pictures = []  # (moment, path)
        first = None
        deadline = time.monotonic() + WAIT
        while first is None or pictures[-1][0] < pictures[first][0] + seconds:
            self.assertLess(time.monotonic(), deadline, "no picture of the charts after the cover")
            looked = len(pictures)
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                path = os.path.join(run.folder, "uncovered-%03d.png" % len(pictures))
                os.replace(run.screenshot(), path)
                pictures.append((time.monotonic(), path))
            if first is None:
                first = next((i for i in range(looked, len(pictures))
                              if len(ChartPicture(pictures[i][1]).plots) >= 2), None)
        return [path for _, path in pictures[first:]]

    def keep(self, path, name):
        """The picture kept among the artifacts as ChartAxisTest.<name>.png; its path there."""
        kept = os.path.join(self.desktop.artifacts, "ChartAxisTest.%s.png" % name)
        shutil.copy(path, kept)
        return kept

    @staticmethod
    def wait_till(moment):
        time.sleep(max(0.0, moment - time.monotonic()))

    @staticmethod
    def plot_width(shot):
        """The width of the first chart's plot frame, in pixels."""
        left, top, right, _, _ = ArtTest.label_areas(shot)[0]
        frame = [x for x in range(left, right) if shot.pixel(x, top - 1) == (127, 127, 127)]
        return frame[-1] - frame[0]

    def axis_at_rest(self, run):
        """A picture whose charts show one axis, the same as a second later (the first level's
        glide has ended); else None."""
        first = ChartPicture(run.screenshot())
        axis = self.one_axis(first)
        if axis is None:
            return None
        time.sleep(1)
        return first if self.one_axis(ChartPicture(run.screenshot())) == axis else None

    @classmethod
    def one_axis(cls, shot):
        """The tick column (right of a plot's frame, above its label row) that every chart wholly
        in view shows, when there are at least two, they are alike and show text; else None."""
        columns = []
        for _, top, right, bottom, end in shot.plots:
            box = (right + 1, top, end, bottom)
            columns.append(tuple(shot.pixel(x, y) for x, y in shot.points(box)))
        if len(columns) < 2 or len(set(columns)) != 1 or len(set(columns[0])) < 2:
            return None
        return columns[0]

    @staticmethod
    def series_green(rgb):
        """The first series' colour (the default palette's green) as the line draws it."""
        r, g, b = rgb
        return g >= 150 and r <= 120 and b <= 120

    @classmethod
    def lines_in_every_plot(cls, shot):
        """Whether at least two charts are in view and each plot shows the line."""
        plots = shot.plots
        return len(plots) >= 2 and all(shot.bounds((left + 1, top + 1, right, bottom),
                                                   cls.series_green)
                                       for left, top, right, bottom, _ in plots)

    @classmethod
    def line_lag(cls, shot):
        """Seconds from the newest sample the first plot shows to its right edge, at 30 pixels
        a second."""
        left, top, right, bottom, _ = shot.plots[0]
        for x in range(right - 1, left, -1):
            if shot.bounds((x, top + 1, x + 1, bottom), cls.series_green):
                return (right - 1 - x) / 30.0
        return 0.0

    @classmethod
    def peak_in_view(cls, shot, inside=0):
        """Whether the first plot shows the edge of a peak, on any axis, at least inside pixels
        right of its left edge: a column of the line that spans a quarter of the plot's height
        or more."""
        left, top, right, bottom, _ = shot.plots[0]
        height = bottom - top - 1
        for x in range(left + 1 + inside, right):
            rows = shot.bounds((x, top + 1, x + 1, bottom), cls.series_green)
            if rows and rows[3] - rows[1] >= height / 4:
                return True
        return False


def written(path):
    """Whether the file is there with something in it."""
    return os.path.exists(path) and os.path.getsize(path) > 0


def painted(run, name=None, timeout=WAIT):
    """A screenshot once the window shows more than one colour (the first frames of an ASan
    build take a while): the program's main loop runs. Its path (the run's own without a
    name)."""
    return wait_until(lambda: shown(run, name, many_coloured), "%s: frames of more than one "
                      "colour" % (name or "the window"), timeout)


def many_coloured(path):
    _, _, rgb = read_png(path)
    return len(set(rgb[i:i + 3] for i in range(0, len(rgb), 3 * 97))) > 1


def settled(run, name, *checks):
    """A screenshot that passes every check and shows what the one before it showed: what
    was moving has come to rest. Its path."""
    previous = {}

    def still():
        path = shown(run, name, *checks)
        pixels = read_png(path)[2] if path else None
        same = pixels is not None and pixels == previous.get("pixels")
        previous["pixels"] = pixels
        return path if same else None
    return wait_until(still, name + " at rest")


def choose_last_row(run, server, count):
    """End pressed until the server has count choices of an application (client message 305);
    those messages. End makes the focused application list's last row current, which chooses
    it; before the list has the keyboard the key does nothing."""
    deadline = time.monotonic() + WAIT
    while True:
        run.key("End")
        try:
            wait_until(lambda: len(server.messages(305)) >= count, "a choice", timeout=1)
            return server.messages(305)
        except AssertionError:
            if time.monotonic() > deadline:
                raise AssertionError("the application list took no End; chosen: %s"
                                     % chosen_ids(server)) from None


def chosen_ids(server):
    """The application identifiers the client chose, in order (NO_APPLICATION: none)."""
    return [m.get("fields", {}).get("id") for m in server.messages(305)]


def typed_text_width(path):
    """How far the light text of the connection dialog's address edit runs (the hint and the
    device rows are greyer); 0 without any."""
    box = Picture(path).bounds((170, 200, 556, 420), lambda c: min(c) >= 200 and is_grey(c))
    return box[2] - box[0] if box else 0


def return_button_shown(path):
    """Whether the return button's light glyph shows at its place in the tool bar, which
    slides in from above (a glyph still on its way in reaches higher)."""
    x, y = RETURN_BUTTON
    box = Picture(path).bounds((x - 20, y - 20, x + 20, y + 20), glyph)
    return box is not None and box[1] >= y - 8


class ConnectionDialogTest(ProgramTest):
    """The connection dialog against the fake server: an address that is refused is corrected
    by typing alone, the address typed into it and Enter connect, the application list opens and
    takes the keyboard, choosing an application from it attaches it; a screenshot of each
    state."""

    SCENARIO = {
        "time_limit": 120,
        "applications": [
            {"id": 1, "pid": 4242, "name": "System View", "category": "System"},
            {"id": 2, "pid": 4343, "name": "Demo Game", "category": "Games"},
        ],
        "current_application": None,
    }

    def test_typed_address_connects_and_the_chosen_application_attaches(self):
        server = self.desktop.fake_server(self.SCENARIO)
        address = "127.0.0.1:%d" % server.port
        run = self.desktop.start()
        run.window()
        painted(run, "ConnectionDialog.start")
        # A port nothing listens on first: once the refusal shows, the edit has the keyboard
        # again and the port is corrected by typing alone.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            closed = str(probe.getsockname()[1])
        run.type("127.0.0.1:" + closed)
        run.key("Return")
        wait_until(lambda: error_icon_shown(run.screenshot("ConnectionDialog.refused")),
                   "the refused connection on the status bar")
        run.key(*["BackSpace"] * len(closed))
        run.type(str(server.port))
        wait_until(lambda: shown(run, "ConnectionDialog.typed",
                                 lambda path: typed_text_width(path) >= 5 * len(address)),
                   "the typed address in the edit")
        self.assertEqual(server.events("accepted"), [], "connected before Enter")

        run.key("Return")
        hello = server.wait_for("hello", timeout=60)
        self.assertTrue(hello[0]["valid"])
        # The list opens over slide_time once the application list has arrived.
        wait_until(lambda: server.events("sent"), "the application list", 60)
        settled(run, "ConnectionDialog.listed", on_connection_screen, return_button_shown)

        # The open list holds the keyboard: End chooses its last row ("System View", under
        # "System" after "Games").
        select = choose_last_row(run, server, 1)[0]
        self.assertEqual(select.get("fields"), {"id": 1, "pid": 4242}, select)
        wait_until(lambda: shown(run, "ConnectionDialog.attached", on_charts),
                   "the server's answer, and the slide to the charts")

        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn('last_server_addr = "%s"' % address, run.settings())


class MainWindowTest(ProgramTest):
    """The main window against the fake server: a metric row dragged from the side bar's list
    onto an empty chart is subscribed and drawn there."""

    # One ungrouped metric: the list shows its group header, then that one row. Its values
    # (percentages) draw a line in the middle of the chart.
    SCENARIO = {
        "time_limit": 150,
        "metrics": [{"uri": "metric.cpu.load", "name": "CPU Load", "units": "%", "group": ""}],
        "samples": {"rate": 30.0, "values": [30, 60, 40, 70]},
    }

    def start_with_rows(self, name):
        """The program connected to the fake server of SCENARIO, its first subscription made:
        the server, the run, the window's width and height, and the metric list's rows."""
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port)
        window = run.window()
        server.wait_for("hello", timeout=WAIT)
        wait_until(lambda: server.messages(293), "the first subscription")
        with X11(self.desktop.display) as x:
            attributes = x.attributes(window)
        # The monitoring screen slides in; its list rows are found in the picture, not assumed.
        rows = wait_until(lambda: self.metric_rows(run.screenshot(name + ".rows")),
                          "the metric list's rows")
        return server, run, attributes.width, attributes.height, rows

    def test_metric_dragged_onto_a_chart_is_subscribed_and_drawn(self):
        server, run, width, height, rows = self.start_with_rows("MainWindow")
        before = painted(run, "MainWindow.before_drop")
        self.assertFalse(self.subscribed(server), "subscribed before the drop")

        # From the metric's row (the last in the list) onto the lower, empty chart; dragged
        # again, from the row found anew, should the first drag start before the list takes
        # the pointer.
        target = (width * 3 // 5, height * 3 // 4)
        plot = (width * 3 // 10, height * 3 // 5, width * 19 // 20, height * 9 // 10)
        empty = Picture(before).commonest(plot)
        deadline = time.monotonic() + 2 * WAIT
        while True:
            self.drag(run, (width // 10, rows[-1]), target,
                      lambda path: Picture(path).commonest(plot) != empty)
            try:
                wait_until(lambda: self.subscribed(server), "a subscription of the dropped "
                           "metric", timeout=min(WAIT / 3, deadline - time.monotonic()))
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise
            rows = wait_until(lambda: self.metric_rows(run.screenshot("MainWindow.rows")),
                              "the metric list's rows")
        server.wait_for("subscribed", timeout=WAIT, count=2)

        # The chart draws the metric's line in its colour within the plot, above the legend,
        # where the empty chart showed only greys and its hint.
        self.assertEqual(self.coloured_pixels(before, plot), 0, before)
        wait_until(lambda: self.coloured_pixels(painted(run, "MainWindow.after_drop"), plot)
                   > 30, "the dropped metric's line in the chart")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        self.assertIn("metric.cpu.load", run.settings())

    def test_esc_during_a_drag_ends_the_drag_only(self):
        # Esc held for 1.5 s over the lit chart with the button still held: the prompt goes, the
        # key's auto-repeats after it do nothing, the release drops nothing, the application
        # stays chosen. A second Esc, without a drag, deselects it: once the server has that, it
        # has everything the first Esc, its repeats and the release could have sent.
        server, run, width, height, rows = self.start_with_rows("MainWindowEsc")
        target = (width * 3 // 5, height * 3 // 4)
        plot = (width * 3 // 10, height * 3 // 5, width * 19 // 20, height * 9 // 10)
        empty = Picture(painted(run, "MainWindowEsc.before_drag")).commonest(plot)

        def lit(path):
            return Picture(path).commonest(plot) != empty

        def before_release(lit_seen):
            if not lit_seen:
                run.move(*SIDE_BAR_SPACE)  # let go where nothing takes a drop, and drag again
                return
            run.xdotool("windowfocus", "--sync", run.window(), "keydown", "Escape")
            time.sleep(1.5)  # past the X server's repeat delay: repeats follow the first press
            run.xdotool("keyup", "Escape")
            wait_until(lambda: shown(run, "MainWindowEsc.cancelled", lambda path: not lit(path)),
                       "the prompt gone after Esc")

        deadline = time.monotonic() + 2 * WAIT
        while not self.drag(run, (width // 10, rows[-1]), target, lit, before=before_release):
            self.assertLess(time.monotonic(), deadline, "no drag lit the target")
            rows = wait_until(lambda: self.metric_rows(run.screenshot("MainWindowEsc.rows")),
                              "the metric list's rows")

        # The repeats reached the program within the frames the prompt took to go; a few
        # seconds more show that none of them deselected.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            self.assertEqual(chosen_ids(server), [1], "a repeat of the held Esc deselected")
            time.sleep(0.2)
        run.key("Escape")
        wait_until(lambda: chosen_ids(server)[1:], "the deselection by the second Esc")
        self.assertEqual(chosen_ids(server), [1, NO_APPLICATION])
        self.assertFalse(self.subscribed(server), "the cancelled drag dropped its metric")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    @staticmethod
    def drag(run, start, target, over, steps=12, before=None):
        """Button 1 held from start to target over steps pointer moves, as a hand drags, and
        released once over(screenshot) sees the target lit up to take the drop; released
        after a few seconds without, should the drag not have started. before(lit), when given,
        runs just before the release. Whether the target was seen lit."""
        run.move(*start)
        run.xdotool("mousedown", 1)
        try:
            for i in range(1, steps + 1):
                time.sleep(0.05)  # the hand's pace
                run.move(start[0] + (target[0] - start[0]) * i // steps,
                         start[1] + (target[1] - start[1]) * i // steps)
            try:
                wait_until(lambda: shown(run, "MainWindow.dragging", over), "the lit target", 5)
                lit = True
            except AssertionError:
                lit = False  # the caller drags again from the rows found anew
            if before:
                before(lit)
            return lit
        finally:
            run.xdotool("mouseup", 1)

    @staticmethod
    def subscribed(server):
        return [m for m in server.messages(293)
                if "metric.cpu.load" in m.get("fields", {}).get("uris", [])]

    @staticmethod
    def metric_rows(path):
        """The vertical centres of the text lines on the metric list's dark background in the
        side bar's left part, top to bottom; none until the side bar has slid in to the window's
        left edge and its list shows a header and a row."""
        width, height, rgb = read_png(path)

        def pixel(x, y):
            i = 3 * (y * width + x)
            return rgb[i], rgb[i + 1], rgb[i + 2]

        # While the side bar slides in, the connection screen's dark list (texts on it) can lie
        # where the metric list will be: the bar is in place once its list reaches the bottom left.
        if not all(list_panel(pixel(x, height - 5)) for x in range(2, width // 5)):
            return None
        lines, band = [], []
        for y in range(height):
            row = [pixel(x, y) for x in range(2, width // 5)]
            dark = sum(1 for c in row if list_panel(c)) > len(row) // 2
            text = any(r > 150 and g > 150 for r, g, _ in row)
            if dark and text:
                band.append(y)
                continue
            if band:
                lines.append((band[0] + band[-1]) // 2)
                band = []
        return lines if len(lines) >= 2 else None

    @staticmethod
    def coloured_pixels(path, region):
        """Pixels of clear colour (not grey) within region = (left, top, right, bottom)."""
        width, _, rgb = read_png(path)
        left, top, right, bottom = region
        count = 0
        for y in range(top, bottom):
            row = rgb[3 * (y * width + left):3 * (y * width + right)]
            count += sum(1 for i in range(0, len(row), 3)
                         if max(row[i:i + 3]) - min(row[i:i + 3]) > 80)
        return count


class DropGapTest(ProgramTest):
    """A metric dragged onto the gap between two charts: the gap opens where the pointer is and
    shows the drop prompt, the dragged name reads on its pulsing bar at every phase, and the drop
    makes a new chart there, the charts around it keeping their metrics."""

    SCENARIO = {
        "time_limit": 150,
        "metrics": [{"uri": "metric.cpu.load", "name": "CPU Load", "units": "%", "group": ""},
                    {"uri": "metric.dx.fps", "name": "Frames per Second", "group": ""}],
        "samples": {"rate": 30.0, "values": [30, 60, 40, 70]},
    }
    CHARTS = ('presets = {\n  tcp = {\n    charts = {\n'
              '      { { name = "CPU Load", uri = "metric.cpu.load" } },\n'
              '      { { name = "Frames per Second", uri = "metric.dx.fps" } },\n'
              '    },\n  },\n}\n')

    def test_drop_on_the_gap_between_charts_makes_a_chart_there(self):
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 settings=SEED_SETTINGS + self.CHARTS)
        window = run.window()
        server.wait_for("hello", timeout=WAIT)
        with X11(self.desktop.display) as x:
            attributes = x.attributes(window)
            width, height = attributes.width, attributes.height
        rows = wait_until(lambda: MainWindowTest.metric_rows(run.screenshot("DropGap.rows")),
                          "the metric list's rows")
        gap = wait_until(lambda: self.divider(run.screenshot("DropGap.before")),
                         "the divider between the two charts")

        # Frames per Second (the list's last row), held over the gap's centre.
        aim = (width * 3 // 5, gap)
        run.move(width // 10, rows[-1])
        run.xdotool("mousedown", 1)
        try:
            for i in range(1, 13):
                time.sleep(0.05)
                run.move(width // 10 + (aim[0] - width // 10) * i // 12,
                         rows[-1] + (aim[1] - rows[-1]) * i // 12)
            prompt = wait_until(lambda: self.prompt_shown(run.screenshot("DropGap.prompt"), aim,
                                                          width), "the drop prompt in the gap")
            # The gap's bar pulses under the dragged name: two pulses, in as many screenshots
            # as the machine allows, the one the name reads worst on kept.
            phases = []
            deadline = time.monotonic() + 2 * DropPromptTest.PERIOD + 0.5
            while time.monotonic() < deadline:
                path = run.screenshot()
                shot = Picture(path)
                bar = shot.pixel(aim[0] + width // 4, gap)  # beside the name
                name = dragged_name(shot, aim, 30)
                if not name:
                    continue
                phases.append(name + (bar, path))
                if phases[-1][0] <= min(p[0] for p in phases):
                    shutil.copy(path, os.path.join(self.desktop.artifacts, "DropGap.name.png"))
        finally:
            run.xdotool("mouseup", 1)
        self.assertTrue(prompt)
        bars = sorted({p[3] for p in phases})
        self.assertGreaterEqual(len(bars), 3, "the pulse was not seen under the name: %s" % bars)
        ratio, text, under, _, path = min(phases)
        self.assertGreaterEqual(ratio, TEXT_CONTRAST, (text, under, path, bars))
        # The release is handled before the close message that follows it.
        self.assertEqual(run.close_and_wait(), 0, run.stderr())
        saved = run.settings()
        tcp = saved[saved.index("tcp = {", saved.index("presets = {")):]
        self.assertEqual(re.findall(r'uri = "([^"]+)"', tcp)[:3],
                         ["metric.cpu.load", "metric.dx.fps", "metric.dx.fps"])

    @staticmethod
    def divider(path):
        """The centre of the divider between the two charts: the band of rows in the middle
        third of the window that are one colour across the chart column."""
        width, height, rgb = read_png(path)
        xs = range(width * 3 // 10, width * 9 // 10, 10)
        band = []
        for y in range(height // 3, height * 2 // 3):
            colours = {rgb[3 * (y * width + x):3 * (y * width + x) + 3] for x in xs}
            if len(colours) == 1 and max(next(iter(colours))) > 40:
                band.append(y)
            elif len(band) >= 4:
                break
            else:
                band = []
        return (band[0] + band[-1]) // 2 if len(band) >= 4 else None

    @staticmethod
    def prompt_shown(path, pointer, width):
        """Whether the opened gap around its centre (the pointer) is painted across the column
        (the prompt), where the chart backgrounds end: before, it stayed black. The dragged
        name's dark plate at the pointer does not count."""
        _, _, rgb = read_png(path)
        lit = total = 0
        for y in range(pointer[1] - 10, pointer[1] + 11):
            for x in range(width * 3 // 10, width * 9 // 10, 20):
                if abs(x - pointer[0]) > 80:
                    total += 1
                    lit += max(rgb[3 * (y * width + x):3 * (y * width + x) + 3]) > 40
        return lit == total or None


class DropPromptTest(ProgramTest):
    """The drop prompt reads while a metric is held over a stacked chart: on the chart's drop
    highlight, over its stacked areas, at every phase of its pulse, the faintest included; and so
    does the dragged name over the lit areas."""

    SCENARIO = {
        "time_limit": 120,
        "metrics": [{"uri": "metric.a", "name": "Alpha", "group": ""},
                    {"uri": "metric.b", "name": "Beta", "group": ""},
                    {"uri": "metric.c", "name": "Gamma", "group": ""}],
        "samples": {"rate": 30.0, "values": [50]},
    }
    # Two series in one chart, which the chart's mode button stacks: their areas reach two thirds
    # of the plot's height, across its middle.
    SETTINGS = SEED_SETTINGS + (
        'presets = {\n  tcp = {\n    charts = {\n'
        '      { { name = "Alpha", uri = "metric.a" }, { name = "Beta", uri = "metric.b" } },\n'
        '    },\n  },\n}\nbreakdown_metrics_enabled = true\n')
    PERIOD = 2.0  # seconds of one pulse

    def test_prompt_reads_at_every_phase_over_stacked_areas(self):
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port, settings=self.SETTINGS)
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        rows = wait_until(lambda: MainWindowTest.metric_rows(run.screenshot("DropPrompt.rows")),
                          "the metric list's rows")
        shot = Picture(wait_until(lambda: shown(run, "DropPrompt.line", on_charts),
                                  "the monitoring screen"))
        left, top, right, bottom = self.plot(shot)
        centre = ((left + right) // 2, (top + bottom) // 2)
        button = shot.bounds((left, top, left + 50, top + 25),
                             lambda c: c[2] > 180 and c[2] > c[0] + 100)
        self.assertIsNotNone(button, "no mode button in " + shot.path)
        run.click((button[0] + button[2]) // 2, (button[1] + button[3]) // 2)

        def stacked(path):
            shot = Picture(path)
            return all(not is_grey(shot.pixel(centre[0], centre[1] + dy)) for dy in (-14, 14))
        before = Picture(wait_until(lambda: shown(run, "DropPrompt.stacked", stacked),
                                    "stacked areas across the plot's middle"))
        empty = before.pixel(centre[0], top + 8)  # above the areas
        # The column's empty chart below shows the prompt at rest, the pulse's faintest phase.
        low = self.plot(before, 1)
        rest = self.prompt(before, ((low[0] + low[2]) // 2, (low[1] + low[3]) // 2))
        self.assertGreaterEqual(rest[0], TEXT_CONTRAST, rest)

        # Gamma, held over the chart's lower left: its name stays clear of the prompt, and lies
        # over the areas once they reach the plot's left end.
        start, target = (60, rows[-1]), (left + 50, bottom - 25)
        wait_until(lambda: not is_grey(Picture(run.screenshot()).pixel(left + 10, target[1])),
                   "stacked areas under the name's place")
        run.move(*start)
        run.xdotool("mousedown", 1)
        try:
            for i in range(1, 13):
                time.sleep(0.05)  # the hand's pace
                run.move(start[0] + (target[0] - start[0]) * i // 12,
                         start[1] + (target[1] - start[1]) * i // 12)
            wait_until(lambda: Picture(run.screenshot()).pixel(centre[0], top + 8) != empty,
                       "the chart lit up to take the drop")
            # Two pulses, in as many screenshots as the machine allows.
            phases = []
            deadline = time.monotonic() + 2 * self.PERIOD + 0.5
            names = []
            while time.monotonic() < deadline:
                path = run.screenshot()
                shot = Picture(path)
                phases.append(self.prompt(shot, centre) + (path,))
                name = dragged_name(shot, target, 12)
                if name:
                    names.append(name + (path,))
                if phases[-1][0] <= min(p[0] for p in phases):
                    shutil.copy(path, os.path.join(self.desktop.artifacts,
                                                   "DropPrompt.faintest.png"))
        finally:
            run.xdotool("mouseup", 1)
        ratio, text, under, path = min(phases)
        seen = sorted({(round(p[0], 2), p[1]) for p in phases})
        self.assertGreaterEqual(len(seen), 3, "the pulse was not seen: %s" % seen)
        self.assertGreaterEqual(ratio, TEXT_CONTRAST, (text, under, seen))
        # The dragged name, held over the lit areas, reads on them.
        self.assertGreaterEqual(len(names), 3, "the dragged name was not seen")
        ratio, text, under, path = min(names)
        self.assertGreaterEqual(ratio, TEXT_CONTRAST, (text, under, path))
        # The faintest prompt lay over the areas, lit: they show right above and below it.
        self.assertTrue(stacked(path), path)
        self.assertNotEqual(Picture(path).pixel(centre[0], top + 8), empty, path)
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    @staticmethod
    def plot(shot, index=0):
        """(left, top, right, bottom) of the plot of the column's chart index (0 the top one):
        its grey frame lines."""
        frame = (127, 127, 127)
        x = shot.width * 3 // 5
        ys = [y for y in range(shot.height) if shot.pixel(x, y) == frame][2 * index:2 * index + 2]
        y = (ys[0] + ys[1]) // 2
        xs = [x for x in range(shot.width) if shot.pixel(x, y) == frame]
        return xs[0], ys[0], xs[-1], ys[1]

    @staticmethod
    def prompt(shot, centre):
        """(contrast, colour, background) of the best-reading pixel of the middle of the prompt
        (centred on the plot) against what lies under its letters, the commonest colour there."""
        x, y = centre
        box = (x - 100, y - 4, x + 100, y + 5)
        under = shot.commonest(box)
        best = max(shot.colours(box), key=lambda c: contrast_ratio(c, under))
        return contrast_ratio(best, under), best, under


def dragged_name(shot, centre, half_width):
    """(contrast, colour, background) of the dragged name centred on the point: its lightest
    pixel (the name is white) against the commonest colour of the middle of its line, what
    lies under its letters; None in a frame drawn without it there."""
    x, y = centre
    box = (x - half_width, y - 4, x + half_width, y + 5)
    under = shot.commonest(box)
    text = max(shot.colours(box), key=relative_luminance)
    if relative_luminance(text) < 0.7:
        return None
    return contrast_ratio(text, under), text, under


def shown(run, name, *checks):
    """A screenshot that passes every check (a function of its path), or None."""
    path = run.screenshot(name)
    return path if all(check(path) for check in checks) else None


def list_panel(rgb):
    """The side bar's list background: darker than the connection screen's panel."""
    return max(rgb) < 40


def side_bar_in_place(path):
    """At mid-height: 1 when the side bar's list lies at the window's left edge (its frame line
    at x 0, its dark panel up to a fifth of the width, and its end before two fifths; the
    application list's wider dark panel may pass there while the screens slide), 0 when no
    dark panel shows in the window's left fifth (only the connection screen), else None."""
    width, height, rgb = read_png(path)
    y = height // 2
    row = [rgb[3 * (y * width + x):3 * (y * width + x) + 3] for x in range(width)]
    strip = [list_panel(c) for c in row[2:width // 5]]
    if not any(strip):
        return 0
    ends = not all(list_panel(c) for c in row[width // 5:width * 2 // 5])
    return 1 if all(strip) and not list_panel(row[0]) and ends else None


def on_charts(path):
    return side_bar_in_place(path) == 1


def on_connection_screen(path):
    return side_bar_in_place(path) == 0


def region_marks(path):
    """Columns crossed top to bottom by a region mark's grey line in a band of the lowest,
    empty chart's plot above its hint (with the grid switched off)."""
    width, height, rgb = read_png(path)
    count = 0
    for x in range(width * 3 // 10, width * 9 // 10):
        pixels = (rgb[3 * (y * width + x):3 * (y * width + x) + 3]
                  for y in range(height * 3 // 4, height * 5 // 6))
        count += all(max(p) - min(p) < 16 and min(p) >= 70 for p in pixels)
    return count


def marked(path):
    return region_marks(path) >= 2


def centre_colour(path):
    """The commonest colour of the middle of the window: the charts' background, or the face
    of a dialog over them."""
    shot = Picture(path)
    width, height = shot.width, shot.height
    return shot.commonest((width * 7 // 20, height * 2 // 5, width * 13 // 20, height * 13 // 20))


class ApplicationSwitchTest(ProgramTest):
    """A second application while connected: the tool bar's return button slides back to the
    application list, which takes the keys even after a click into the side bar, and the region
    marks that the return dropped come back with the application chosen there."""

    # -connect chooses "System View"; "Demo Game" is the list's last row, its category sorted
    # after "System". Every accepted subscription restarts the samples at 1 s and is answered
    # with region marks every half second of the stream's next 20 s, which the charts draw as
    # grey lines once the stream reaches them.
    SCENARIO = {
        "time_limit": 120,
        "applications": [
            {"id": 1, "pid": 4242, "name": "System View", "category": "System"},
            {"id": 2, "pid": 4343, "name": "Demo Game", "category": "Titles"},
        ],
        "current_application": None,
        "samples": {"rate": 30.0},
        "reactions": {"293": [{"code": 320, "name": "level", "begin": i % 2 == 0,
                               "time_ns": 1_500_000_000 + i * 500_000_000} for i in range(40)]},
    }
    # No grid lines beside the marks.
    SETTINGS = SEED_SETTINGS + PRESETS + "chart = {\n  grid_color = 0,\n}\n"

    def test_second_application_from_the_reopened_list_brings_the_region_marks_back(self):
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port, settings=self.SETTINGS)
        run.window()
        server.wait_for("hello", timeout=WAIT)
        wait_until(lambda: shown(run, "ApplicationSwitch.first", on_charts, marked),
                   "the first application's region marks")

        # The side bar's list takes the keyboard with the click; the return button does not.
        run.click(*SIDE_BAR_SPACE)
        run.click(*RETURN_BUTTON)
        wait_until(lambda: chosen_ids(server)[1:], "the deselection")
        wait_until(lambda: shown(run, "ApplicationSwitch.application_list",
                                 on_connection_screen), "the application list")
        choose_last_row(run, server, 3)
        self.assertEqual(chosen_ids(server), [1, NO_APPLICATION, 2])

        wait_until(lambda: shown(run, "ApplicationSwitch.second", on_charts, marked),
                   "the second application's region marks")
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


class MonitoringKeysTest(ProgramTest):
    """Ctrl+F1 and Esc on the monitoring screen: the "Keyboard Shortcuts" dialog opens over the
    charts and closes again; Esc deselects the application, and the window slides back to the
    application list, which takes the keys."""

    def test_shortcuts_dialog_toggles_and_esc_returns_to_the_application_list(self):
        server = self.desktop.fake_server()
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 settings=SEED_SETTINGS + PRESETS)
        run.window()
        server.wait_for("hello", timeout=WAIT)
        charts = wait_until(lambda: shown(run, "MonitoringKeys.charts", on_charts),
                            "the monitoring screen")
        face = centre_colour(charts)

        def dialog_shown(name):
            return centre_colour(run.screenshot("MonitoringKeys." + name)) != face

        run.key("ctrl+F1")
        wait_until(lambda: dialog_shown("shortcuts"), "the Keyboard Shortcuts dialog")
        run.key("ctrl+F1")
        wait_until(lambda: not dialog_shown("shortcuts_closed"), "the dialog closed by Ctrl+F1")
        run.key("ctrl+F1")
        wait_until(lambda: dialog_shown("shortcuts_again"), "the dialog again")
        run.key("Escape")  # the dialog's own: it closes
        wait_until(lambda: not dialog_shown("shortcuts_escaped"), "the dialog closed by Esc")
        self.assertEqual(chosen_ids(server), [1])

        run.key("Escape")
        wait_until(lambda: chosen_ids(server)[1:], "the deselection")
        self.assertEqual(chosen_ids(server), [1, NO_APPLICATION])
        wait_until(lambda: shown(run, "MonitoringKeys.application_list", on_connection_screen),
                   "the application list")
        choose_last_row(run, server, 3)
        self.assertEqual(chosen_ids(server), [1, NO_APPLICATION, 1])
        self.assertEqual(run.close_and_wait(), 0, run.stderr())


def green_face(rgb):
    """A pixel of a green button's face, as a user would call it green."""
    r, g, b = rgb
    return g > r + 50 and g > b + 30


def glyph(rgb):
    return min(rgb) >= 200


def caret_blue(rgb):
    """A pixel of the edit caret (the selection's blue)."""
    r, g, b = rgb
    return b > 150 and b > r + 100


def default_palette():
    """chart.colors as the golden settings file has them (0xBBGGRR numbers)."""
    with open(GOLDEN, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"\n  colors = \{\n(.*?)\n  \},", text, re.S).group(1)
    return [int(line.strip().rstrip(",")) for line in block.splitlines()]


def hue(rgb):
    """The hue in degrees (0 for a grey), which mixing a colour with white keeps."""
    r, g, b = rgb
    high, low = max(rgb), min(rgb)
    if high == low:
        return 0.0
    h = ((g - b) / (high - low)) % 6 if high == r else (
        (b - r) / (high - low) + 2 if high == g else (r - g) / (high - low) + 4)
    return h * 60


def hue_apart(a, b):
    return min(abs(a - b), 360 - abs(a - b))


class ArtTest(ProgramTest):
    """What the art shows a new user, sampled from screenshots: the remembered address selected
    in a colour its white text reads on, play glyphs on the connect buttons, a disabled address
    edit dimmer than the enabled one, a side-bar list on a dark panel with legible rows,
    backgrounds even up to their frame lines, the empty address edit's hint legible beside the
    caret, the version text on the connection screen and the application list and the console's
    "auto" label legible, and every text of the charts' label rows legible on their badge, the
    series names in every colour of the palette."""

    SCENARIO = {"time_limit": 120, "current_application": None}

    def start_remembering(self, server):
        """A run whose settings remember the server's address, with one Android device."""
        scenario = os.path.join(self.desktop.folder, "adb.json")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write('{"devices": [{"serial": "FAKE01", "state": "device"}]}')
        settings = 'connect_ui = {\n  last_server_addr = "127.0.0.1:%d",\n}\n' % server.port
        run = self.desktop.start(extra_settings=settings, env={"FAKE_ADB_SCENARIO": scenario})
        run.window()
        return run

    @staticmethod
    def buttons(shot):
        """The green buttons' boxes, top to bottom: the typed address's, then the device's."""
        whole = (0, 0, shot.width, shot.height)
        return [shot.bounds((0, top, shot.width, bottom), green_face)
                for top, bottom in shot.bands(whole, green_face)]

    def assert_even(self, shot, rows, left, right, what):
        for y in rows:
            colours = set(shot.row(y, left, right))
            self.assertEqual(len(colours), 1, "%s, row %d: %s" % (what, y, sorted(colours)[:6]))

    def test_connection_screen_selection_buttons_disabled_edit_and_background(self):
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.start_remembering(server)
        shot = wait_until(lambda: self.connection_screen(run, "Art.connection_screen"),
                          "the address row and the device row")
        address, device = self.buttons(shot)

        # Both buttons carry a glyph a user can make out.
        for name, box in (("address", address), ("device", device)):
            self.assertGreater(sum(n for c, n in shot.colours(box).items() if glyph(c)), 20, name)

        # The remembered address is selected: its white text reads on the selection, which
        # stands out from the edit around it.
        box, fill = self.assert_selection_reads(shot, (0, address[1], address[0], address[3]))
        middle = (box[1] + box[3]) // 2

        # The screen's background is one colour up to the frame line at its right edge.
        self.assert_even(shot, (shot.height // 4, shot.height * 3 // 4), shot.width // 2,
                         shot.width - 2, "connection screen")

        # Starting the device disables the address edit: its frame line dims and stays grey.
        frame = next(x for x in range(box[0] - 1, 0, -1) if shot.pixel(x, middle) != fill)
        enabled = shot.pixel(frame, middle)
        run.click((device[0] + device[2]) // 2, (device[1] + device[3]) // 2)

        def disabled_line():
            line = Picture(run.screenshot("Art.address_disabled")).pixel(frame, middle)
            return line if line != enabled else None
        disabled = wait_until(disabled_line, "the address edit disabled")
        self.assertLess(relative_luminance(disabled), relative_luminance(enabled),
                        (disabled, enabled))
        for line in (enabled, disabled):
            self.assertTrue(is_grey(line), line)
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    def test_enter_connects_the_remembered_address_and_the_side_bar_list_reads(self):
        server = self.desktop.fake_server(self.SCENARIO)
        run = self.start_remembering(server)
        shot = wait_until(lambda: self.connection_screen(run, "Art.remembered"), "the address row")
        self.assert_version_text_reads(shot)
        run.key("Return")
        server.wait_for("hello", timeout=WAIT)
        wait_until(lambda: server.events("sent"), "the application list", WAIT)

        # The header over the application list is even from edge to edge, above and below
        # its return button.
        header = Picture(settled(run, "Art.application_list", return_button_shown,
                                 on_connection_screen))
        self.assert_even(header, (26, 64), 0, header.width - 2, "header")
        self.assert_version_text_reads(header)

        choose_last_row(run, server, 1)
        path = wait_until(lambda: shown(run, "Art.charts", on_charts), "the monitoring screen")
        shot = Picture(path)
        self.assert_even(shot, (26, 64), 0, shot.width * 3 // 4, "tool bar")

        # The metric list is a dark panel; every line of text on it reads.
        strip = (2, 0, shot.width // 5, shot.height)
        background = shot.commonest((2, shot.height // 2, shot.width // 5, shot.height))
        self.assertLess(relative_luminance(background), 0.05, background)
        lines = shot.bands(strip, lambda c: contrast_ratio(c, background) > 2)
        list_lines = [(top, bottom) for top, bottom in lines
                      if shot.commonest((strip[0], top, strip[2], bottom)) == background]
        self.assertGreaterEqual(len(list_lines), 4, lines)  # group heads and rows
        for top, bottom in list_lines:
            colours = shot.colours((strip[0], top, strip[2], bottom))
            best = max(contrast_ratio(c, background) for c in colours)
            self.assertGreaterEqual(best, TEXT_CONTRAST, (top, bottom))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    def assert_version_text_reads(self, shot):
        """Each of the version text's three lines in the bottom right corner reads on the
        screen's panel."""
        corner = (shot.width // 2, shot.height - 60, shot.width - 2, shot.height)
        panel = shot.commonest(corner)
        lines = shot.bands(corner, lambda c: contrast_ratio(c, panel) > 1.5)
        self.assertEqual(len(lines), 3, (lines, shot.path))
        for top, bottom in lines:
            colours = shot.colours((corner[0], top, corner[2], bottom))
            best = max(colours, key=lambda c: contrast_ratio(c, panel))
            self.assertGreaterEqual(contrast_ratio(best, panel), TEXT_CONTRAST,
                                    (shot.path, top, best, panel))

    def test_console_selection_and_follow_label_read(self):
        run = self.desktop.start("-enable-console")
        run.window()
        painted(run)
        run.key("grave")
        run.type("x = 12345")
        run.key("ctrl+a")  # selects the input line
        console = (0, 0, 800, 300)  # the upper half of the 800 x 600 window

        def selected():
            shot = Picture(run.screenshot("Art.console_selection"))
            return shot if shot.bounds(console, lambda c: min(c) >= 230) else None
        self.assert_selection_reads(wait_until(selected, "the selected input line"), console)

        # More lines than the view holds: it follows them, and says so with "auto" in its
        # bottom right corner, left of the scroll bar, where the short lines never reach.
        enter(run, "for i = 1, 40 do print(i) end")
        corner = (600, 200, 780, 290)
        label = wait_until(lambda: self.follow_label(run, corner), "the console's auto label")
        self.assertGreaterEqual(label[0], TEXT_CONTRAST, label)

        # Lines wider than the view wrap short of the label: the lines above it reach close to
        # its left, and its box and a few pixels left of it look as they did without them.
        left, top, right, bottom = label[3]
        box = (left - 4, top, right, bottom)
        alone = Picture(run.screenshot("Art.console_auto")).colours(box)
        enter(run, "for i = 1, 12 do print(string.rep('W', 95)) end")

        def long_lines():
            shot = Picture(run.screenshot("Art.console_long_lines"))
            above = shot.colours((left - 60, top - 60, left - 10, top))
            return shot if len(above) > 1 else None
        shot = wait_until(long_lines, "the long lines beside the label")
        self.assertTrue(shot.colours(box) == alone, "a line under the label in " + shot.path)
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    @staticmethod
    def follow_label(run, corner):
        """(contrast, text colour, fill) of the best-reading pixel of the console's auto label
        against the fill around it, once the label shows in corner; else None."""
        shot = Picture(run.screenshot("Art.console_auto"))
        fill = shot.commonest(corner)
        text = shot.bounds(corner, lambda c: contrast_ratio(c, fill) > 1.5)
        if text is None or text[2] - text[0] < 12:
            return None
        best = max(shot.colours(text), key=lambda c: contrast_ratio(c, fill))
        return contrast_ratio(best, fill), best, fill, text

    def assert_selection_reads(self, shot, field):
        """The white selected text in field reads on its selection, which stands out from the
        edit's fill right of the caret; the selection's box and that fill."""
        text = shot.bounds(field, lambda c: min(c) >= 230)
        self.assertIsNotNone(text, "no selected text")
        colours = shot.colours(text)
        selection = colours.most_common(1)[0][0]
        brightest = max(colours, key=relative_luminance)
        self.assertGreaterEqual(contrast_ratio(brightest, selection), TEXT_CONTRAST,
                                (brightest, selection))
        box = shot.bounds(field, lambda c: c == selection)
        fill = shot.pixel(box[2] + 3, (box[1] + box[3]) // 2)
        self.assertGreaterEqual(contrast_ratio(selection, fill), 3, (selection, fill))
        return box, fill

    def test_address_hint_reads_beside_the_caret(self):
        # No device: no device row comes to move the address row while the caret blinks.
        scenario = os.path.join(self.desktop.folder, "adb.json")
        with open(scenario, "w", encoding="utf-8") as f:
            f.write('{"devices": []}')
        run = self.desktop.start(env={"FAKE_ADB_SCENARIO": scenario})
        run.window()
        painted(run)

        def caret(shown):
            """The blinking caret's box in the empty address edit, once it is (not) shown."""
            shot = Picture(run.screenshot("Art.address_hint"))
            box = shot.bounds((0, 0, shot.width, shot.height), caret_blue)
            return (shot, box) if (box is not None) == shown else None
        _, box = wait_until(lambda: caret(True), "the caret in the address edit")
        shot, _ = wait_until(lambda: caret(False), "the caret blinked away")
        # Right of the edit's frame line, along the caret's height, well within the edit.
        row = (box[0] - 3, box[1], box[0] + 200, box[3])
        fill = shot.commonest(row)
        hint = shot.bounds(row, lambda c: contrast_ratio(c, fill) > 1.2)
        self.assertIsNotNone(hint, "no hint in the empty edit")
        best = max(shot.colours(hint), key=lambda c: contrast_ratio(c, fill))
        self.assertGreaterEqual(contrast_ratio(best, fill), TEXT_CONTRAST, (best, fill))
        self.assertTrue(is_grey(best), best)
        # The caret, when it shows, covers none of the hint's first letter.
        self.assertGreaterEqual(hint[0], box[2], (hint, box))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    # Four metrics in one chart take the palette's first four entries; a second chart shows a
    # metric the server does not list, inactive. Each hotkey turns the palette round by four:
    # the rows show every one of its nine colours in three goes.
    LABELS_SCENARIO = {
        "time_limit": 120,
        "metrics": [{"uri": "metric.m%d" % i, "name": "Metric %d" % i, "units": "ms",
                     "group": ""} for i in range(4)],
        "samples": {"rate": 30.0, "values": [30, 60, 40, 70]},
    }
    LABELS_PRESET = (
        'presets = {\n  tcp = {\n    charts = {\n      {'
        + ", ".join('{ name = "Metric %d", uri = "metric.m%d" }' % (i, i) for i in range(4))
        + ' },\n      { { name = "Gone", uri = "metric.gone" } },\n    },\n  },\n}\n')

    def test_every_label_row_colour_reads_on_the_badge(self):
        palette = default_palette()
        turns = [palette[k:] + palette[:k] for k in (0, 4, 8)]
        hotkeys = "hotkeys = {\n%s}\n" % "".join(
            '  ["Ctrl+Shift+%s"] = "cfg.chart.colors = {%s}",\n'
            % (key, ", ".join(str(c) for c in turn)) for key, turn in zip("JK", turns[1:]))
        server = self.desktop.fake_server(self.LABELS_SCENARIO)
        run = self.desktop.start("-connect:127.0.0.1:%d" % server.port,
                                 settings=SEED_SETTINGS + self.LABELS_PRESET + hotkeys)
        run.window()
        server.wait_for("stream_start", timeout=WAIT)
        seen = set()
        for number, (key, turn) in enumerate(zip((None, "ctrl+shift+j", "ctrl+shift+k"), turns)):
            if key:
                run.key(key)
            expected = [(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF) for c in turn[:4]]
            name = "Art.label_rows_%d" % (number + 1)
            rows = wait_until(lambda: self.label_rows(run, name, expected),
                              "label rows in %s" % (expected,))
            for name, what, colour, ratio in rows:
                self.assertGreaterEqual(ratio, TEXT_CONTRAST, (name, what, colour))
            seen.update(turn[:4])
        self.assertEqual(seen, set(palette))
        self.assertEqual(run.close_and_wait(), 0, run.stderr())

    def label_rows(self, run, name, expected):
        """(row, part, colour, contrast) of the best-reading pixel of each part of each label row
        (the name; the low, value and high texts of active rows) against the badge, once both
        charts show their label rows, the active ones with values, their names in the hues of
        expected, and the second chart's inactive row in grey; else None."""
        shot = Picture(run.screenshot(name))
        on_charts_now = side_bar_in_place(shot.path) == 1
        areas = self.label_areas(shot) if on_charts_now else []
        if len(areas) != 2:
            return None
        found = []
        for chart, ((left, top, right, bottom, badge), count) in enumerate(zip(areas, (4, 1))):
            height = (bottom - top) / count
            for i in range(count):
                y0, y1 = int(top + i * height), int(top + (i + 1) * height)
                # The chart's texts: the name from the left, then low, value and high at 210, 140
                # and 70 pixels left of the right edge.
                parts = [("name", left, right - 212)] + (
                    [("low", right - 210, right - 142), ("value", right - 140, right - 72),
                     ("high", right - 70, right)] if count == 4 else [])
                for what, x0, x1 in parts:
                    colours = shot.colours((x0, y0, x1, y1))
                    # The pixel farthest from the badge: one the text covers fully.
                    ink = max(colours, key=lambda c: sum(abs(a - b) for a, b in zip(c, badge)))
                    if sum(abs(a - b) for a, b in zip(ink, badge)) < 48:
                        return None  # not drawn yet (the values come with the samples)
                    if what == "name" and count == 4:
                        if hue_apart(hue(ink), hue(expected[i])) > 8:
                            return None  # the palette has not turned yet
                    if what == "name" and count == 1 and not is_grey(ink):
                        return None
                    best = max(colours, key=lambda c: contrast_ratio(c, badge))
                    ratio = contrast_ratio(best, badge)
                    found.append(("chart %d row %d" % (chart + 1, i + 1), what, best, ratio))
        return found

    @staticmethod
    def label_areas(shot):
        """(left, top, right, bottom, badge colour) of the charts' label areas, top to bottom:
        the rows below a plot's grey frame line whose commonest colour is not the plot's own
        (below the frame's top line)."""
        left, right = shot.width * 3 // 10, shot.width * 9 // 10
        plot = shot.commonest((left, 0, right, shot.height))
        areas, y = [], 0
        while y < shot.height - 1:
            if shot.commonest((left, y, right, y + 1)) != (127, 127, 127):
                y += 1
                continue
            badge = shot.commonest((left, y + 1, right, y + 2))
            bottom = y + 1
            while bottom < shot.height and shot.commonest((left, bottom, right, bottom + 1)) == badge:
                bottom += 1
            middle = (y + 1 + bottom) // 2
            xs = [x for x in range(shot.width) if shot.pixel(x, middle) == badge]
            if bottom - y > 8 and xs and badge != plot:
                areas.append((xs[0], y + 1, xs[-1] + 1, bottom, badge))
            y = bottom
        return areas

    def connection_screen(self, run, name):
        """The connection screen once its two green buttons show, as a Picture; or None."""
        shot = Picture(run.screenshot(name))
        return shot if len(self.buttons(shot)) == 2 else None


def main():
    global BINARY, ARTIFACTS
    args = sys.argv[1:]
    if "--binary" not in args:
        sys.exit("usage: orvella_test.py --binary PATH [--artifacts DIR]")
    i = args.index("--binary")
    BINARY = os.path.abspath(args[i + 1])
    del args[i:i + 2]
    ARTIFACTS = os.path.join(os.path.dirname(os.path.dirname(BINARY)), "artifacts")
    if "--artifacts" in args:
        i = args.index("--artifacts")
        ARTIFACTS = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    enter_network_namespace()
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()

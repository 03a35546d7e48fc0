"""Black-box tests of the built vexa_console_client.

Each test runs the program as a child with its own HOME and PATH, bounded in time, against the
fake measurement server (tests/support/fake_server.py) on 127.0.0.1 or the scripted fake adb.
Usage: console_client_test.py --binary PATH [unittest options]
"""
import json
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
SUPPORT = os.path.join(SOURCE, "tests", "support")
sys.path.insert(0, SUPPORT)
from fake_server_process import FakeServer  # noqa: E402
BINARY = None
USAGE = open(os.path.join(HERE, "usage.txt"), encoding="utf-8").read()
LIMIT = 120  # seconds any one run of the client may take: a cap on hangs, generous under load
# A run over the fake adb starts one Python per adb command, some eighty to start an application:
# seconds each on a loaded machine.
ADB_LIMIT = 600


def read_pipe(path, chunks, limit):
    """Reads a named pipe into chunks until its writer closes it, within limit seconds; a reader
    is there from the call on, before any writer."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if not select.select([fd], [], [], 0.1)[0]:
                continue  # no writer yet, or nothing new
            chunk = os.read(fd, 65536)
            if not chunk:
                return
            chunks.append(chunk)
    finally:
        os.close(fd)


class ClientTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vexa-console-test-")
        self.home = os.path.join(self.folder, "home")
        self.bin = os.path.join(self.folder, "bin")  # PATH: nothing but what a test puts there
        os.makedirs(self.home)
        os.makedirs(self.bin)
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def server(self, scenario=None, args=(), name=None):
        """name: a folder of its own for the server's scenario and log, for a test that runs
        several."""
        folder = self.folder
        if name:
            folder = os.path.join(self.folder, name)
            os.makedirs(folder)
        server = FakeServer(folder, scenario, args, time_limit=LIMIT)
        self.servers.append(server)
        return server

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run_client(self, *args, env=None, timeout=LIMIT, file_size_limit=None):
        """file_size_limit: the bytes any file the client writes may reach, as on a full disk;
        a write past it fails (EFBIG) instead of raising SIGXFSZ."""
        environment = {"HOME": self.home, "PATH": self.bin, "LC_ALL": "C"}
        environment.update(env or {})

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # an ignored signal stays so in exec
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        process = subprocess.Popen([BINARY] + list(args), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   env=environment, cwd=self.folder,
                                   preexec_fn=limit_file_size if file_size_limit else None)
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            self.fail("client did not end in %s s; stderr: %s" % (timeout, err.decode()[-2000:]))
        self.assertGreaterEqual(process.returncode, 0, "killed by a signal: " + err.decode())
        return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")

    def tcp(self, server):
        return ["-ip", "127.0.0.1", "-p", str(server.port)]

    def fake_adb(self, scenario):
        """The fake adb first on PATH, with this scenario; returns the client's environment."""
        for name in ("adb", "fake_adb.py", "scenario_file.py"):
            shutil.copy(os.path.join(SUPPORT, name), self.bin)
        path = self.write("adb.json", json.dumps(scenario))
        return {"FAKE_ADB_SCENARIO": path,
                "FAKE_ADB_STATE": os.path.join(self.folder, "adb.state"),
                "FAKE_ADB_LOG": os.path.join(self.folder, "adb.jsonl")}


class CommandLine(ClientTest):
    def test_usage_cases(self):
        cases = [[], ["-h", "-P"], ["-an"], ["-bogus"], ["-fs", "-P"], ["-n", "x", "-P"]]
        for args in cases:
            with self.subTest(args=args):
                status, out, err = self.run_client(*args)
                self.assertEqual(status, 1)
                self.assertEqual(out, USAGE)
                self.assertEqual(err, "")

    def test_metric_file_failures(self):
        comments = self.write("comments.cfg", "# nothing here\n   \n")
        status, out, err = self.run_client("-ip", "127.0.0.1", "-cfg", comments)
        self.assertEqual(status, 1)
        self.assertIn("Configuration file contains no metrics. The application will now exit.", err)
        missing = os.path.join(self.folder, "missing.cfg")
        status, out, err = self.run_client("-ip", "127.0.0.1", "-cfg", missing)
        self.assertEqual(status, 1)
        self.assertIn("Could not open '%s': No such file or directory" % missing, err)

    def test_application_list_without_adb(self):
        status, out, err = self.run_client("-al")
        self.assertEqual(status, 1)
        self.assertIn("Cannot find the adb tool. Make sure the adb path is specified in the PATH "
                      "environment variable or with the -adb argument.", err)
        self.assertEqual(out, "")


    def test_adb_whose_version_output_has_no_end(self):
        adb = os.path.join(self.bin, "adb")
        with open(adb, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nexec %s 'Android Debug Bridge version 1.0.41'\n"
                    % shutil.which("yes"))
        os.chmod(adb, 0o700)
        status, out, err = self.run_client("-al")
        self.assertEqual(status, 1)
        self.assertIn("The adb tool's version output was too large (over 64 MiB), so the tool "
                      "was stopped.", err)
        self.assertNotIn("Cannot find the adb tool", err)


class OverTcp(ClientTest):
    SCENARIO = {
        "metrics": [
            {"uri": "metric.dx.frame_number", "name": "Frame", "units": "", "public": True},
            {"uri": "metric.dx.fps", "name": "FPS", "units": "fps", "public": True},
            {"uri": "metric.gpu.load", "name": "GPU load", "units": "%", "public": True},
            {"uri": "metric.hidden", "name": "Hidden", "units": "", "public": False},
        ],
        "applications": [{"id": 7, "pid": 100, "name": "Demo", "category": "Games"}],
        "current_application": {"id": 7, "pid": 100},
        "samples": {"rate": 100, "values": [1, 2, 3]},
    }

    def test_csv_rows_reach_stdout(self):
        server = self.server(self.SCENARIO)
        status, out, err = self.run_client(*self.tcp(server), "-csv", "-ct", "2")
        self.assertEqual(status, 1, err)
        self.assertIn("Export stopped by timeout. Exit.", err)
        self.assertIn("Connected.", err)
        lines = out.splitlines()
        self.assertGreater(len(lines), 3, out[-500:])
        self.assertTrue(lines[0].startswith("Timestamp (ns),"), lines[0])
        self.assertIn("FPS (fps)", lines[0])
        self.assertNotIn("Hidden", lines[0])
        subscribed = server.messages(293)
        self.assertTrue(subscribed)

    def test_csv_file_and_wait_line(self):
        server = self.server(self.SCENARIO)
        path = os.path.join(self.folder, "out.csv")
        status, out, err = self.run_client(*self.tcp(server), "-csv", path, "-ct", "3", "-cd", "1")
        self.assertEqual(status, 1, err)
        self.assertIn("Wait for 1 seconds to start metrics collection...", err)
        with open(path, encoding="utf-8") as f:
            rows = f.read().splitlines()
        self.assertTrue(rows[0].startswith("Timestamp (ns),"))
        self.assertGreater(len(rows), 2)
        self.assertEqual(out, "")

    def test_csv_to_a_pipe(self):
        # The pipe lies in the test's own folder: the client may run as root, so tests never
        # touch a real pipe.
        pipe = os.path.join(self.folder, "export.pipe")
        os.mkfifo(pipe)
        for name, limits in (("collect time", ["-ct", "3"]), ("reconnect time-out", ["-t", "3"])):
            with self.subTest("no reader, " + name):
                server = self.server(self.SCENARIO)
                started = time.monotonic()
                status, out, err = self.run_client(*self.tcp(server), "-csv", pipe, *limits)
                self.assertEqual(status, 1, err)
                self.assertIn("Could not start exporter - Could not open '%s' for writing: no "
                              "program read the pipe in time" % pipe, err)
                self.assertLess(time.monotonic() - started, 60)  # about 3 s unloaded
        with self.subTest("a reader"):
            server = self.server(self.SCENARIO)
            chunks = []
            reader = threading.Thread(target=read_pipe, args=(pipe, chunks, LIMIT))
            reader.start()
            try:
                status, out, err = self.run_client(*self.tcp(server), "-csv", pipe, "-ct", "3")
            finally:
                reader.join()
            self.assertEqual(status, 1, err)
            self.assertIn("Export stopped by timeout. Exit.", err)
            rows = b"".join(chunks).decode("utf-8").splitlines()
            self.assertTrue(rows and rows[0].startswith("Timestamp (ns),"), rows[:1])
            self.assertGreater(len(rows), 2)

    def test_list_metrics(self):
        server = self.server(self.SCENARIO)
        status, out, err = self.run_client(*self.tcp(server), "-lm")
        self.assertEqual(status, 1, err)
        lines = err.splitlines()
        at = lines.index("Available metrics:")
        self.assertEqual(lines[at + 1:at + 5], ['    1 metric.dx.frame_number "Frame"',
                                                '    2 metric.dx.fps "FPS"',
                                                '    3 metric.gpu.load "GPU load"',
                                                '    4 metric.hidden "Hidden"'])

    def test_verbose_lists_of_overrides_and_system_information(self):
        scenario = dict(self.SCENARIO, system_info=[["GPU", "Demo"]],
                        state_overrides=[{"id": 1, "name": "Wireframe"},
                                         {"id": 2, "name": "Flat"}],
                        after_handshake=["metric_list", "applications", "current_application",
                                         "system_info", "state_overrides"])
        server = self.server(scenario)
        status, out, err = self.run_client(*self.tcp(server), "-P", "-csv",
                                           os.path.join(self.folder, "x.csv"), "-ct", "1")
        self.assertEqual(status, 1, err)
        self.assertIn("State overrides:\n    1 Wireframe\n    2 Flat\n", err)
        self.assertIn("System information:\n    GPU : Demo\n", err)

    def test_default_export_holds_the_metrics_of_the_chosen_set(self):
        scenario = dict(self.SCENARIO, metrics=[
            {"uri": "metric.none", "name": "No Set", "units": "%", "public": True, "sets": []},
            {"uri": "metric.basic", "name": "Basic", "units": "ms", "public": True, "sets": [1]},
            {"uri": "metric.extra", "name": "Extra", "units": "", "public": True, "sets": [2]},
        ], metric_sets=[{"id": 2, "name": "Extra"}, {"id": 1, "name": "Basic"}],
            after_handshake=["applications", "current_application", "metric_list"])
        server = self.server(scenario)
        path = os.path.join(self.folder, "out.csv")
        status, out, err = self.run_client(*self.tcp(server), "-csv", path, "-ct", "2")
        self.assertEqual(status, 1, err)
        with open(path, encoding="utf-8") as f:
            rows = f.read().splitlines()
        self.assertEqual(rows[0], "Timestamp (ns),No Set (%),Basic (ms),")
        self.assertGreater(len(rows), 2)
        self.assertTrue(all(row.count(",") == 3 for row in rows), rows[:5])

    def test_patterns_in_metric_file(self):
        server = self.server(self.SCENARIO)
        config = self.write("m.cfg", "metric.dx.*  # every dx metric\nmetric.unknown\n")
        status, out, err = self.run_client(*self.tcp(server), "-cfg", config, "-csv", "-ct", "1")
        self.assertEqual(status, 1, err)
        sent = [m["fields"] for m in server.messages(293)]
        self.assertTrue(sent, "no subscription sent")
        text = json.dumps(max(sent, key=lambda fields: len(json.dumps(fields))))
        # The script subscribes to the unknown entry too; the server is only sent listed URIs.
        for uri in ("metric.dx.frame_number", "metric.dx.fps"):
            self.assertIn(uri, text)
        self.assertNotIn("metric.gpu.load", text)

    def test_a_long_metric_list_is_subscribed_in_one_message(self):
        # Without -cfg every public metric is subscribed, in one message: a message per metric,
        # each repeating every URI so far, would keep the run far past its -ct.
        count = 3000
        metrics = [{"uri": "metric.m%d" % i, "name": "M%d" % i, "units": "", "public": True}
                   for i in range(count)]
        server = self.server(dict(self.SCENARIO, metrics=metrics, samples={"rate": 10}),
                             args=["--brief-log"])
        started = time.monotonic()
        status, out, err = self.run_client(*self.tcp(server), "-csv",
                                           os.path.join(self.folder, "x.csv"), "-ct", "3")
        elapsed = time.monotonic() - started
        self.assertEqual(status, 1, err)
        self.assertIn("Export stopped by timeout. Exit.", err)
        self.assertLess(elapsed, 20, "-ct bounds the run; the margin holds on a loaded machine")
        server.wait_for("closed")  # everything the client sent before it left is logged
        lists = [m["count"] for m in server.messages(293)]
        # The script's list, the export's own metrics, and both taken back in one empty list at
        # the end, unless the connection closed before it left (the session's end takes the
        # subscriptions back anyway): never a list a metric.
        self.assertEqual(lists[0], count, lists)
        self.assertLessEqual(len(lists), 4, lists)
        self.assertTrue(set(lists) <= {count, 0}, lists)
        self.assertLessEqual(lists.count(0), 1, lists)

    def test_server_disconnect_after_attach_exits(self):
        scenario = dict(self.SCENARIO, disconnect_after=1.0)
        server = self.server(scenario)
        status, out, err = self.run_client(*self.tcp(server), "-csv", os.path.join(self.folder, "x.csv"))
        self.assertEqual(status, 1)
        self.assertTrue(err.rstrip().endswith("Exit."), err[-500:])

    def test_malformed_frame_ends_the_run_cleanly(self):
        for fault in ("huge_length", "short_sample", "wrong_magic"):
            with self.subTest(fault=fault):
                scenario = dict(self.SCENARIO, after_handshake=["metric_list", "applications",
                                                                "current_application",
                                                                {"fault": fault}])
                server = self.server(scenario)
                status, out, err = self.run_client(*self.tcp(server), "-csv", "-t", "2")
                self.assertEqual(status, 1, err)
                self.assertIn("Connection to the target application was lost.", err)
                self.assertNotIn("Sanitizer", err)

    def test_application_wait_lasts_its_full_time(self):
        server = self.server(dict(self.SCENARIO, current_application=None))
        started = time.monotonic()
        status, out, err = self.run_client(*self.tcp(server), "-w", "3")
        self.assertEqual(status, 1, err)
        self.assertTrue(err.endswith(self.NO_CURRENT_APPLICATION), err[-300:])
        self.assertGreaterEqual(time.monotonic() - started, 3.0)

    NO_CURRENT_APPLICATION = ("App not found: the target reports no current application (start "
                              "one there, or name one with -an)\n")

    def test_a_missing_application_is_said_what_it_is(self):
        for index, (args, report) in enumerate((
                (["-lm"], self.NO_CURRENT_APPLICATION),
                (["-csv"], self.NO_CURRENT_APPLICATION),
                (["-an", "Nowhere"], "App not found: Nowhere\n"))):
            with self.subTest(args=args):
                server = self.server(dict(self.SCENARIO, current_application=None),
                                     name="server%d" % index)
                status, out, err = self.run_client(*self.tcp(server), "-w", "1", *args)
                self.assertEqual(status, 1, err)
                self.assertTrue(err.endswith(report), err[-300:])

    def test_refused_attempts_each_reach_the_server_and_print_once(self):
        server = self.server(args=["--refuse", "3"])
        status, out, err = self.run_client(*self.tcp(server), "-t", "2", "-P")
        self.assertEqual(status, 1, err)
        self.assertTrue(err.rstrip().endswith("Connection timeout. Reboot the target device and "
                                              "try to connect again."), err[-500:])
        attempts = err.count("\nDisconnected.\n")
        self.assertGreater(attempts, 1, err)
        self.assertEqual(err.count("\nConnecting to '127.0.0.1:%d'\n" % server.port), attempts, err)
        self.assertNotIn("was lost", err)
        # The server may log the last attempt after the client has given up on it.
        accepted = server.wait_for("accepted", timeout=LIMIT, count=attempts)
        self.assertEqual(len(accepted), attempts)

    def test_silent_server_times_out(self):
        server = self.server(args=["--silent"])
        started = time.monotonic()
        status, out, err = self.run_client(*self.tcp(server), "-t", "3")
        elapsed = time.monotonic() - started
        self.assertEqual(status, 1, err)
        self.assertTrue(err.endswith("\nConnection timeout. Check your network connection and "
                                     "make sure the Telvane is running on target system.\n"
                                     "Connection timeout. Reboot the target device and try to "
                                     "connect again.\n"), err[-500:])
        self.assertGreaterEqual(elapsed, 3.0)
        self.assertLess(elapsed, 20, "-t bounds the attempt; the margin holds on a loaded machine")

    def test_connection_refused_times_out(self):
        server = self.server(self.SCENARIO)
        port = server.port
        server.close()
        self.servers.remove(server)
        status, out, err = self.run_client("-ip", "127.0.0.1", "-p", str(port), "-t", "1")
        self.assertEqual(status, 1)
        self.assertIn("Connection timeout. Reboot the target device and try to connect again.", err)
        self.assertIn(".", err)


class FrameCapture(ClientTest):
    def test_capture_once_the_frame_number_is_reached(self):
        capture = os.path.join(self.folder, "frame.bin")
        scenario = {
            "metrics": [{"uri": "metric.dx.frame_number", "name": "Frame", "units": "",
                         "public": True}],
            "applications": [{"id": 7, "pid": 100, "name": "Demo", "category": "Games"}],
            "current_application": {"id": 7, "pid": 100},
            "actions": [{"id": 0, "flags": 1}],
            "capture": {"path": capture, "text": "Frame captured"},
            "samples": {"rate": 100, "values": [5, 6, 7, 8, 9, 10, 11, 12]},
        }
        server = self.server(scenario)
        status, out, err = self.run_client(*self.tcp(server), "-an", "Demo", "-c", "frame",
                                           "-n", "9")
        self.assertEqual(status, 1, err)
        self.assertIn("Select application: Demo(7)(0x7)\n", err)
        self.assertIn("Capture frame started...", err)
        self.assertIn("Captured file name: " + capture + "\n", err)
        self.assertTrue(err.endswith("\n\n"), repr(err[-80:]))  # quit(): an empty line


class CaptureFailures(ClientTest):
    """A capture the server starts unasked never ends the run; the one asked for with -c does."""

    BLOCK = "41" * 4096  # larger than the file size limit below and than the stream's buffer
    SCENARIO = dict(OverTcp.SCENARIO, actions=[{"id": 0, "flags": 1}])

    def capture_started_by_the_server(self, name, block):
        return dict(self.SCENARIO, applications=[{"id": 7, "pid": 100, "name": name,
                                                   "category": "Games"}],
                    after_handshake=["metric_list", "applications", "current_application",
                                     {"code": 303, "actions": [{"id": 0, "flags": 3}]},
                                     {"code": 310, "hex": block},
                                     {"code": 303, "actions": [{"id": 0, "flags": 1}]}])

    def captures(self):
        folder = os.path.join(self.home, "VEXA")
        return sorted(n for n in os.listdir(folder) if "vexa_frame" in n) \
            if os.path.isdir(folder) else []

    def test_a_long_application_name_still_names_a_capture_file(self):
        name = "L" * 300  # cut so that the file name fits the file system's 255 bytes
        server = self.server(self.capture_started_by_the_server(name, "4142"))
        status, out, err = self.run_client(*self.tcp(server), "-csv", "-ct", "2",
                                           env={"VEXA_FRAME_NAME": "_run"})
        self.assertEqual(status, 1, err)
        self.assertTrue(err.rstrip().endswith("Export stopped by timeout. Exit."), err[-500:])
        self.assertEqual(self.captures(), ["L" * (250 - 15) + "_run.vexa_frame"])  # 5 kept
        with open(os.path.join(self.home, "VEXA", self.captures()[0]), "rb") as f:
            self.assertEqual(f.read(), b"AB" + bytes(7) + b"\xf0")

    def test_a_failed_capture_the_server_started_is_told_and_the_export_runs_on(self):
        server = self.server(self.capture_started_by_the_server("Demo", self.BLOCK))
        started = time.monotonic()
        status, out, err = self.run_client(*self.tcp(server), "-csv", "-ct", "3",
                                           file_size_limit=1024)
        self.assertEqual(status, 1, err)
        self.assertIn("\nERROR: Failed to write captured graphics data. Contact the Vexa support "
                      "team.\n", err)
        self.assertNotIn("g_strOrv", err)
        self.assertTrue(err.rstrip().endswith("Export stopped by timeout. Exit."), err[-500:])
        self.assertGreaterEqual(time.monotonic() - started, 3.0)
        self.assertEqual(self.captures(), [])  # the partial file is gone
        self.assertGreater(len(out.splitlines()), 3, "the export stopped writing rows")

    def test_a_failed_capture_asked_for_with_c_ends_the_run_with_the_error(self):
        scenario = dict(self.SCENARIO, reactions={"303": [
            {"code": 310, "hex": self.BLOCK},
            {"code": 303, "actions": [{"id": 0, "flags": 1}]}]},
            samples={"rate": 100, "values": [5, 6, 7, 8, 9, 10, 11, 12]})
        server = self.server(scenario)
        status, out, err = self.run_client(*self.tcp(server), "-an", "Demo", "-c", "frame",
                                           "-n", "9", file_size_limit=1024)
        self.assertEqual(status, 1, err)
        self.assertIn("Capture frame started...", err)
        self.assertTrue(err.endswith("\nFailed to write captured graphics data. Contact the Vexa "
                                     "support team.\n"), err[-500:])
        self.assertEqual(self.captures(), [])


FRAME_NUMBER = "metric.dx.frame_number"
# The capture modes print the trace capture's message, then wait this long before they end.
TRACE_MESSAGE_WAIT = 10


def capture_scenario(folder, **changes):
    """A server with the frame counter, offering frame capture (its file in folder) and, unless
    changed, trace capture."""
    return dict({
        "metrics": [{"uri": FRAME_NUMBER, "name": "Frame", "units": "", "public": True},
                    {"uri": "metric.gpu.load", "name": "GPU load", "units": "%", "public": True}],
        "applications": [{"id": 7, "pid": 100, "name": "Demo", "category": "Games"}],
        "current_application": {"id": 7, "pid": 100},
        "capture": {"path": os.path.join(folder, "frame.bin"), "text": "Frame captured"},
        "trace": {"blocks": ["5452", "414345"], "text": "Trace captured"},
        # The counter passes frame 25 again and again, as it does when the application restarts.
        "samples": {"rate": 50, "values": list(range(1, 31))},
    }, **changes)


def script_requests(server):
    """The subscriptions (293) and action requests (303) the client sent, in order, without the
    empty subscription with which a client may take everything back as it leaves."""
    requests = []
    for message in server.events("message"):
        if message["code"] == 293 and message["fields"]["uris"]:
            requests.append(("subscribe", message["fields"]["uris"]))
        elif message["code"] == 303:
            requests.append(("action", message["fields"]["action"]))
    return requests


def seconds_to_action_request(server, action):
    """Seconds from the start of the first sample stream to the request of that action."""
    started = server.events("stream_start")[0]["t"]
    request = [m for m in server.messages(303) if m["fields"].get("action") == action][0]
    return request["t"] - started


class TraceCapture(ClientTest):
    """Trace capture alone, and a frame capture followed by a trace capture: each action is asked
    for once, when the frame counter first reaches the requested frame, and the run ends by itself
    after the trace capture's message."""

    def captures(self):
        folder = os.path.join(self.home, "VEXA")
        return os.listdir(folder) if os.path.isdir(folder) else []

    def run_capture(self, *args):
        server = self.server(capture_scenario(self.folder))
        started = time.monotonic()
        status, out, err = self.run_client(*self.tcp(server), "-an", "Demo", *args)
        elapsed = time.monotonic() - started
        self.assertEqual(status, 1, err)
        self.assertEqual(out, "")
        self.assertGreaterEqual(elapsed, TRACE_MESSAGE_WAIT, err)
        server.wait_for("closed", timeout=LIMIT)
        # The trace blocks are the server's: no frame capture file comes of them.
        self.assertEqual(self.captures(), [])
        return server, err

    def test_trace_capture_alone(self):
        server, err = self.run_capture("-arg", "capture_trace=1;frame=25")
        self.assertTrue(err.endswith("Select application: Demo(7)(0x7)\n"
                                     "Capture trace started...\n"
                                     "Trace captured\n"
                                     "\n"), err[-500:])  # quit(): an empty line
        self.assertEqual(script_requests(server), [("subscribe", [FRAME_NUMBER]), ("action", 1)])
        # Frame 25 is the 25th sample, 50 a second: never sent before 0.48 s from the stream's
        # start, which the server logs a moment after it.
        self.assertGreaterEqual(seconds_to_action_request(server, 1), 0.4)

    def test_frame_then_trace_capture(self):
        server, err = self.run_capture("-c", "frame", "-n", "25", "-arg", "capture_trace=1")
        path = os.path.join(self.folder, "frame.bin")
        self.assertTrue(err.endswith("Select application: Demo(7)(0x7)\n"
                                     "Capture frame started...\n"
                                     "Captured file name: %s\n"
                                     "Capture trace started...\n"
                                     "Trace captured\n"
                                     "\n" % path), err[-500:])
        self.assertEqual(script_requests(server), [("subscribe", [FRAME_NUMBER]), ("action", 0),
                                                   ("action", 1)])
        self.assertGreaterEqual(seconds_to_action_request(server, 0), 0.4)


class ServerTextOnTheTerminal(ClientTest):
    """What a server sends reaches the terminal escaped, whichever way it is printed: no control,
    C1 or bidirectional control character gets to retitle, recolour or reorder it."""
    HOSTILE = "evil\x1b]0;owned\x07\x1b[31m red \u009b2J \u202egpj.exe"
    ESCAPED = "evil\\x1b]0;owned\\x07\\x1b[31m red \\x9b2J \\u202egpj.exe"
    RAW = ("\x1b", "\x07", "\x9b", "\u202e")

    def assert_escaped(self, err, times):
        self.assertEqual(err.count(self.ESCAPED), times, err[-2000:])
        for raw in self.RAW:
            self.assertNotIn(raw, err)

    def test_an_error_message_and_every_message_printed_with_p(self):
        message = {"code": 307, "level": 3, "text": self.HOSTILE}
        # An error is printed as the run ends; with -P every message also as it comes.
        for args, times in (((), 1), (("-P",), 2)):
            with self.subTest(args=args):
                server = self.server(dict(OverTcp.SCENARIO, after_handshake=[
                    "metric_list", "applications", "current_application", message]),
                    name="p" if args else "plain")
                status, out, err = self.run_client(*self.tcp(server), "-csv", "-ct", "2", *args)
                self.assertEqual(status, 1, err)
                self.assert_escaped(err, times)
                if args:
                    self.assertIn("Server: " + self.ESCAPED + "\n", err)

    def test_the_message_of_a_trace_capture(self):
        server = self.server(capture_scenario(self.folder, trace={"blocks": ["5452"],
                                                                  "text": self.HOSTILE}))
        status, out, err = self.run_client(*self.tcp(server), "-an", "Demo", "-arg",
                                           "capture_trace=1;frame=25")
        self.assertEqual(status, 1, err)
        self.assertTrue(err.endswith("Capture trace started...\n" + self.ESCAPED + "\n\n"),
                        err[-500:])
        self.assert_escaped(err, 1)

    def test_csv_names_on_standard_output_as_the_metric_list_prints_them(self):
        # Ordinary text of every script stays as it is, in a UTF-8 locale.
        text = " caf\u00e9 \u6e38 \U0001F600 \u05e9\u05dc\u05d5\u05dd"
        name = self.HOSTILE + " \u061c\u200f" + text
        scenario = dict(OverTcp.SCENARIO, metrics=[
            {"uri": "metric.dx.fps", "name": name, "units": "fps\x07", "public": True}])
        utf8 = {"LC_ALL": "C.UTF-8"}
        server = self.server(scenario, name="list")
        status, out, err = self.run_client(*self.tcp(server), "-lm", env=utf8)
        self.assertEqual(status, 1, err)
        listed = [line for line in err.splitlines() if "metric.dx.fps" in line]
        self.assertEqual(len(listed), 1, err[-2000:])
        shown = listed[0].split('"')[1]
        self.assertEqual(shown, self.ESCAPED + " \\u061c\\u200f" + text)

        server = self.server(scenario, name="csv")
        status, out, err = self.run_client(*self.tcp(server), "-csv", "-ct", "2", env=utf8)
        self.assertEqual(status, 1, err)
        lines = out.splitlines()
        self.assertEqual(lines[0], "Timestamp (ns)," + shown + " (fps\\x07),", out[:500])
        self.assertGreater(len(lines), 2, out[:500])
        for line in lines[1:]:
            self.assertRegex(line, r"^[0-9]+\.[0-9]{6},[123]\.000000,$")
        for raw in self.RAW + ("\u061c", "\u200f"):
            self.assertNotIn(raw, out)


class TraceCaptureFromTheFirstFrame(ClientTest):
    """Trace capture without a frame number, or with one that is not a number, starts at the first
    frame: here the only sample the server sends."""

    def test_without_a_frame_number(self):
        for index, argument in enumerate(["capture_trace=1", "capture_trace=1;frame=abc",
                                          "frame=;capture_trace=yes"]):
            with self.subTest(argument=argument):
                server = self.server(capture_scenario(self.folder, samples={
                    "rate": 50, "count": 1, "values": [0]}), name="server%d" % index)
                status, out, err = self.run_client(*self.tcp(server), "-an", "Demo",
                                                   "-arg", argument)
                self.assertEqual(status, 1, err)
                self.assertNotIn("ERROR", err)
                self.assertTrue(err.endswith("Capture trace started...\nTrace captured\n\n"),
                                err[-500:])
                self.assertEqual(script_requests(server),
                                 [("subscribe", [FRAME_NUMBER]), ("action", 1)])


class CaptureUnavailable(ClientTest):
    """A capture the server does not offer when the frame is reached ends the run with the
    script's error."""

    def test_errors(self):
        frame_only = [{"id": 0, "flags": 1}]
        cases = [
            ("trace capture, not offered", ["-arg", "capture_trace=1;frame=10"],
             {"trace": None}, "Capture is not available on frame #10", []),
            ("trace capture, listed unavailable", ["-arg", "capture_trace=1;frame=10"],
             {"actions": [{"id": 0, "flags": 1}, {"id": 1, "flags": 0}]},
             "Capture is not available on frame #10", []),
            ("frame then trace capture, nothing offered",
             ["-c", "frame", "-n", "10", "-arg", "capture_trace=1"],
             {"actions": []}, "Capture is not available on frame #10", []),
            ("frame then trace capture, trace not offered",
             ["-c", "frame", "-n", "10", "-arg", "capture_trace=1"],
             {"trace": None, "actions": frame_only}, "Trace capture is not available on frame #10",
             [("action", 0)]),
        ]
        for index, (name, args, changes, error, actions) in enumerate(cases):
            with self.subTest(name):
                server = self.server(capture_scenario(self.folder, **changes),
                                     name="server%d" % index)
                status, out, err = self.run_client(*self.tcp(server), "-an", "Demo", *args)
                self.assertEqual(status, 1, err)
                self.assertTrue(err.endswith("\nERROR: %s\nExiting due to script error.\n"
                                             % error), err[-500:])
                self.assertNotIn("Capture trace started", err)
                self.assertEqual(script_requests(server),
                                 [("subscribe", [FRAME_NUMBER])] + actions)


class Triggers(ClientTest):
    """A user script with -triggers: every public metric is subscribed, and an action is triggered
    when its metric passes the threshold, at most once in retriggerDelayFrames frames."""

    SCRIPT = """
local fired = 0
triggerDescs = {
    ["metric.gpu.load"] = {
        cmpFunc = function(value, threshold) return value > threshold end,
        value = 50,
        retriggerDelayFrames = 3,
        actionFunc = function()
            fired = fired + 1
            print("action " .. fired)
            if fired == 4 then quit() end
        end,
    },
}
"""
    # Frames count from 1, one a sample; the load takes these values in turn.
    LOAD = [10, 81, 20, 84, 85, 30, 10, 88, 10, 10, 91, 10]

    def test_triggers_keep_their_spacing(self):
        server = self.server({
            "metrics": [{"uri": FRAME_NUMBER, "name": "Frame", "units": "", "public": True},
                        {"uri": "metric.hidden", "name": "Hidden", "units": "", "public": False},
                        {"uri": "metric.gpu.load", "name": "GPU load", "units": "%",
                         "public": True}],
            "applications": [{"id": 7, "pid": 100, "name": "Demo", "category": "Games"}],
            "current_application": {"id": 7, "pid": 100},
            "samples": {"rate": 100, "values": {"metric.gpu.load": self.LOAD}},
        })
        script = self.write("triggers.lua", self.SCRIPT)
        status, out, err = self.run_client(*self.tcp(server), "-an", "Demo", "-script", script,
                                           "-triggers")
        self.assertEqual(status, 1, err)
        self.assertNotIn("ERROR", err)
        triggered = "Triggered on metric.gpu.load with value = %s against trigger = 50\naction %d\n"
        # Frame 2 (81) comes before three frames have passed; then frame 4 (84) triggers, frame 5
        # (85) is too soon, frame 8 (88) triggers, frame 11 (91) is exactly three frames on, too
        # soon still; frames 14 (81) and 20 (88) trigger, frames 16 and 17 being too soon.
        self.assertTrue(err.endswith(
            "Select application: Demo(7)(0x7)\n"
            "metric.dx.frame_number\n"
            "metric.gpu.load\n"
            + "".join(triggered % (value, n + 1)
                      for n, value in enumerate(["84.0", "88.0", "81.0", "88.0"]))
            + "\n"), err[-800:])
        self.assertEqual(script_requests(server),
                         [("subscribe", [FRAME_NUMBER, "metric.gpu.load"])])


class AndroidApplicationList(ClientTest):
    SCENARIO = {"devices": [{"applications": [
        {"component": "com.example.game/com.example.game.MainActivity", "label": "Example Game",
         "category": "Games", "kind": "Launcher", "abi": "x86", "pid": 4321},
        {"component": "com.example.game/com.example.game.SettingsActivity",
         "label": "Game Settings", "category": "Games", "kind": "Other", "abi": "x86",
         "pid": 4322}]}]}

    def run_with_fake_adb(self, *args, scenario=None):
        self.tmp = os.path.join(self.folder, "tmp")
        os.makedirs(self.tmp, exist_ok=True)
        environment = dict(self.fake_adb(scenario or self.SCENARIO), TMPDIR=self.tmp)
        return self.run_client("-al", *args, env=environment, timeout=ADB_LIMIT)

    def test_launcher_activities_only(self):
        status, out, err = self.run_with_fake_adb()
        self.assertEqual(status, 0, err)
        self.assertEqual(out, "\n"
                         "Application Name           Package Name/Main Activity\n"
                         "\n"
                         "System View                \n"
                         "Example Game: MainActivity com.example.game/com.example.game.MainActivity\n")

    def test_the_run_leaves_no_temporary_folder(self):
        status, out, err = self.run_with_fake_adb()
        self.assertEqual(status, 0, err)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_control_characters_of_names_are_printed_escaped(self):
        label = "Evil\x1b[2J\x1b[1;1H\x07Name"  # the list format ends a label at "]"
        scenario = {"devices": [{"applications": [
            {"component": "com.example.evil/com.example.evil.Main", "label": label,
             "category": "Games", "kind": "Launcher", "abi": "x86", "pid": 4321}]}]}
        status, out, err = self.run_with_fake_adb(scenario=scenario)
        self.assertEqual(status, 0, err)
        self.assertNotIn("\x1b", out)
        self.assertIn("Evil\\x1b[2J\\x1b[1;1H\\x07Name: Main "
                      "com.example.evil/com.example.evil.Main\n", out)

    def test_all_activities(self):
        status, out, err = self.run_with_fake_adb("-act")
        self.assertEqual(status, 0, err)
        self.assertEqual(out, "\n"
                         "Application Name                Package Name/Main Activity\n"
                         "\n"
                         "System View                     \n"
                         "Example Game: MainActivity      com.example.game/com.example.game.MainActivity\n"
                         "Game Settings: SettingsActivity com.example.game/com.example.game.SettingsActivity\n")


    def test_failed_device_listing_ends_the_start_wait(self):
        env = self.fake_adb({"devices_error": "error: cannot connect to daemon\n"})
        started = time.monotonic()
        status, out, err = self.run_client("-al", "-t", "3", env=env)
        elapsed = time.monotonic() - started
        self.assertEqual(status, 1, err)
        self.assertTrue(err.rstrip().endswith("Connection timeout. Reboot the target device and "
                                              "try to connect again."), err[-500:])
        # -t bounds the run; the margin holds on a loaded machine, the old listing wait was 30 s.
        self.assertLess(elapsed, 20, err[-500:])


class AndroidApplicationStart(ClientTest):
    GAME = {"component": "com.example.game/com.example.game.MainActivity",
            "label": "Example Game", "category": "Games", "kind": "Launcher", "abi": "x86",
            "pid": 4321}
    NOT_STARTED = ("Starting: Intent { act=android.intent.action.MAIN "
                   "cmp=com.example.game/.MainActivity }\nError type 3\n"
                   "Error: Activity class {com.example.game/.MainActivity} does not exist.\n")

    def test_failed_start_ends_the_run(self):
        scenario = {"devices": [{"applications": [self.GAME], "shell": [
            {"regex": "^am start .*com\\.example\\.game/", "output": self.NOT_STARTED}]}]}
        status, out, err = self.run_client("-an", "Example Game: MainActivity", "-t", "5",
                                           "-w", "5", env=self.fake_adb(scenario),
                                           timeout=ADB_LIMIT)
        self.assertEqual(status, 1, err)
        self.assertIn("Select application: Example Game: MainActivity(2)(0x2)\n", err)
        self.assertTrue(err.rstrip().endswith("Could not start/select the application."),
                        err[-500:])


class Scripts(ClientTest):
    def test_user_script(self):
        server = self.server(OverTcp.SCENARIO)
        script = self.write("user.lua", 'print("hello", argv.mode, argv.csv)\nquit()\n')
        status, out, err = self.run_client(*self.tcp(server), "-script", script, "-arg", "mode=fast")
        self.assertEqual(status, 1)
        self.assertIn("hello fast \n", err)
        self.assertTrue(err.endswith("\n\n") or err.endswith("\n"), repr(err[-50:]))

    def test_script_error_ends_the_run(self):
        server = self.server(OverTcp.SCENARIO)
        script = self.write("bad.lua", "function on_metriclist(list) error('boom') end\n")
        status, out, err = self.run_client(*self.tcp(server), "-script", script)
        self.assertEqual(status, 1)
        self.assertIn("ERROR: ", err)
        self.assertIn("boom", err)
        self.assertIn("Exiting due to script error.", err)


class UntrustedServer(ClientTest):
    """What a server says never chooses or replaces the user's files, and losses are reported."""

    EXPORT_SCRIPT = ('function on_metriclist(list) subscribe({"metric.dx.fps"}) end\n'
                     'function on_exporterstate(state)\n'
                     '    if state == "available" and not started then\n'
                     '        started = true\n'
                     '        csv_export()\n'
                     '    end\n'
                     'end\n')

    def export_without_a_path(self, host):
        reported = os.path.join(self.folder, "reported")
        os.makedirs(reported, exist_ok=True)
        server = self.server(dict(OverTcp.SCENARIO, output_folder=reported))
        script = self.write("export.lua", self.EXPORT_SCRIPT)
        status, out, err = self.run_client("-ip", host, "-p", str(server.port), "-script", script,
                                           "-ct", "2", env={"VEXA_FRAME_NAME": "RUN"})
        self.assertEqual(status, 1, err)
        self.assertIn("Export stopped by timeout. Exit.", err)
        return reported

    def test_a_remote_server_does_not_choose_the_export_folder(self):
        reported = self.export_without_a_path("127.1")
        self.assertEqual(os.listdir(reported), [])
        with open(os.path.join(self.home, "VEXA", "DemoRUN.csv"), encoding="utf-8") as f:
            self.assertTrue(f.readline().startswith("Timestamp (ns),"))

    def test_a_generated_export_name_never_replaces_a_file(self):
        reported = os.path.join(self.folder, "reported")
        os.makedirs(reported)
        with open(os.path.join(reported, "DemoRUN.csv"), "w", encoding="utf-8") as f:
            f.write("mine")
        self.export_without_a_path("127.0.0.1")
        self.assertEqual(sorted(os.listdir(reported)), ["DemoRUN.csv", "DemoRUN_1.csv"])
        with open(os.path.join(reported, "DemoRUN.csv"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "mine")

    def test_many_stars_against_a_long_uri_leave_the_client_responsive(self):
        long_uri = "metric." + "a" * 247  # 254 characters, as long as the record allows
        scenario = dict(OverTcp.SCENARIO, metrics=OverTcp.SCENARIO["metrics"] + [
            {"uri": long_uri, "name": "Long", "units": "", "public": True}])
        server = self.server(scenario)
        config = self.write("stars.cfg", "*.*.*.*.*.*.*.*.Z\nmetric.dx.*\n")
        started = time.monotonic()
        status, out, err = self.run_client(*self.tcp(server), "-cfg", config, "-csv", "-ct", "2")
        self.assertEqual(status, 1, err)
        self.assertIn("Export stopped by timeout. Exit.", err)
        self.assertLess(time.monotonic() - started, 20)
        sent = json.dumps([m["fields"] for m in server.messages(293)])
        self.assertIn("metric.dx.fps", sent)
        self.assertNotIn(long_uri, sent)

    def test_long_and_endless_messages_cost_little(self):
        # One 8 MiB message and 300 distinct errors: what the run prints at its end is cut to a
        # few KiB a message, and only the newest 100 are kept.
        messages = [{"code": 307, "level": 3, "text": "E" * (8 << 20)}]
        messages += [{"code": 307, "level": 3, "text": "error %d" % i} for i in range(300)]
        server = self.server(dict(OverTcp.SCENARIO, after_handshake=[
            "metric_list", "applications", "current_application"] + messages))
        status, out, err = self.run_client(*self.tcp(server), "-csv", "-ct", "2")
        self.assertEqual(status, 1, err)
        printed = [line for line in err.splitlines() if line.startswith("error ")]
        self.assertEqual(printed, ["error %d" % i for i in range(200, 300)])
        self.assertNotIn("E" * 4096, err)
        self.assertLess(len(err), 64 << 10)

    def test_a_failed_csv_write_ends_the_run(self):
        server = self.server(OverTcp.SCENARIO)
        status, out, err = self.run_client(*self.tcp(server), "-csv", "/dev/full", "-ct", "20")
        self.assertEqual(status, 1, err)
        self.assertIn("CSV export failed: No space left on device\n", err)
        self.assertNotIn("Export stopped by timeout", err)


class AdbChildren(ClientTest):
    """An adb child that hangs ends with the run, however the run ends."""

    def hung_adb_run(self, end):
        """Runs the client over TCP while its adb version check hangs, ends the run with end(client,
        server) once the hanging child is up, and returns the client's exit status."""
        self.runs = getattr(self, "runs", 0) + 1
        pids = os.path.join(self.folder, "adb-%d.pids" % self.runs)
        env = dict(self.fake_adb({"hang": {"version": LIMIT}}), FAKE_ADB_PIDS=pids)
        server = self.server(OverTcp.SCENARIO)
        environment = dict({"HOME": self.home, "PATH": self.bin, "LC_ALL": "C"}, **env)
        client = subprocess.Popen([BINARY, *self.tcp(server), "-csv",
                                   os.path.join(self.folder, "x.csv")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, env=environment, cwd=self.folder)
        try:
            deadline = time.monotonic() + LIMIT
            while not (os.path.exists(pids) and os.path.getsize(pids)):
                self.assertIsNone(client.poll(), "the client ended before adb hung")
                self.assertLess(time.monotonic(), deadline, "adb never hung")
                time.sleep(0.05)
            with open(pids, encoding="utf-8") as f:
                hung = [int(line) for line in f]
            end(client, server)
            client.communicate(timeout=LIMIT)
        finally:
            if client.poll() is None:
                client.kill()
                client.communicate()
        for pid in hung:
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    self.assertNotIn(b"fake_adb.py", f.read(), "adb child %d outlived the run" % pid)
            except FileNotFoundError:
                pass  # gone, as it should be
        return client.returncode

    def test_hung_adb_ends_with_the_run(self):
        def server_gone(client, server):
            server.close()
            self.servers.remove(server)

        def signal_sender(number):
            return lambda client, server: client.send_signal(number)

        cases = [("server gone", server_gone, 1)] + [
            (name, signal_sender(number), -number)
            for name, number in (("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT),
                                 ("SIGHUP", signal.SIGHUP))]
        for name, end, status in cases:
            with self.subTest(end=name):
                self.assertEqual(self.hung_adb_run(end), status)


class RunScript(ClientTest):
    """scripts/run.sh's demonstration in a copy of the tree whose set-up and build only talk:
    the package installer's and cmake's progress on standard output, this client as the build's
    result."""

    SETUP_TEXT = "Selecting previously unselected package ninja-build."
    CMAKE_TEXT = "-- Build files have been written to: build/release"

    def make_tree(self):
        tree = os.path.join(self.folder, "tree")
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, "build", "release", "console"))
        os.makedirs(os.path.join(tree, "tests"))
        shutil.copy(os.path.join(SOURCE, "scripts", "run.sh"), os.path.join(tree, "scripts"))
        with open(os.path.join(tree, "scripts", "setup.sh"), "w", encoding="utf-8") as f:
            f.write("echo '%s'\necho 'debconf: delaying package configuration' >&2\n"
                    % self.SETUP_TEXT)
        os.symlink(SUPPORT, os.path.join(tree, "tests", "support"))
        os.symlink(BINARY, os.path.join(tree, "build", "release", "console",
                                        "vexa_console_client"))
        cmake = os.path.join(self.bin, "cmake")
        with open(cmake, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\necho '%s'\n" % self.CMAKE_TEXT)
        os.chmod(cmake, 0o755)
        os.symlink(sys.executable, os.path.join(self.bin, "python3"))
        return tree

    def test_the_demonstration_prints_the_csv_alone_on_standard_output(self):
        tree = self.make_tree()
        process = subprocess.run(
            ["bash", os.path.join(tree, "scripts", "run.sh")], stdin=subprocess.DEVNULL,
            capture_output=True, timeout=LIMIT, cwd=self.folder,
            env={"HOME": self.home, "PATH": self.bin + ":/usr/bin:/bin", "LC_ALL": "C"})
        out = process.stdout.decode("utf-8", "replace")
        err = process.stderr.decode("utf-8", "replace")
        self.assertEqual(process.returncode, 0, err[-2000:])
        self.assertIn(self.SETUP_TEXT, err)
        self.assertIn("Demo measurement server on 127.0.0.1:", err)
        lines = out.splitlines()
        self.assertGreater(len(lines), 3, out[-500:])
        self.assertTrue(lines[0].startswith("Timestamp (ns),"), out[:500])
        self.assertIn("Frames per second (fps)", lines[0])
        columns = lines[0].count(",")
        for line in lines[1:]:
            self.assertEqual(line.count(","), columns, line)
            self.assertRegex(line, r"^[0-9]")


def main():
    global BINARY
    args = sys.argv[1:]
    if "--binary" not in args:
        sys.exit("usage: console_client_test.py --binary PATH")
    i = args.index("--binary")
    BINARY = os.path.abspath(args[i + 1])
    del args[i:i + 2]
    unittest.main(argv=[sys.argv[0]] + args, verbosity=2)


if __name__ == "__main__":
    main()

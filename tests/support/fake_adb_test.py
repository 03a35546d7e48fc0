#!/usr/bin/env python3
"""Self-test of the fake adb.

The device model is exercised in-process, one call of fake_adb.run per invocation with its own
environment, since a hundred interpreter start-ups made this test slow on a busy machine. The
tests about the program itself (banner, argument log, state kept between invocations, exit status,
nothing run on the host, a PATH without Python) run it through its `adb` wrapper as programs do.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ADB = os.path.join(HERE, "adb")
sys.path.insert(0, HERE)
import fake_adb  # noqa: E402
SERIAL = "emulator-5554"
COMPANION_FOLDER = "/data/data/com.brenmar.vexa.packageinfo/files/"
SUPER_ECHO = COMPANION_FOLDER + "super_echo.sh"


class FakeAdbTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.dir = folder.name
        self.log = os.path.join(self.dir, "log.jsonl")
        self.scenario({})

    def scenario(self, content):
        path = os.path.join(self.dir, "scenario.json")
        with open(path, "w") as f:
            json.dump(content, f)
        if os.path.exists(path + ".state"):
            os.remove(path + ".state")
        self.env = dict(os.environ, FAKE_ADB_SCENARIO=path, FAKE_ADB_LOG=self.log)

    def adb(self, *args):
        """(exit status, stdout, stderr) of one invocation, in-process."""
        result = fake_adb.run(list(args), self.env)
        return result.code, result.out, result.err

    def adb_process(self, *args):
        """(exit status, stdout, stderr) of one run of the wrapper; it must end at once (the
        bound only caps a hang: it is generous for a loaded machine)."""
        result = subprocess.run([ADB, *args], env=self.env, capture_output=True, text=True,
                                timeout=60)
        return result.returncode, result.stdout, result.stderr

    def shell(self, command, serial=SERIAL):
        return self.adb("-s", serial, "shell", command)

    def test_version_banner(self):
        code, out, _ = self.adb_process("version")
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("Android Debug Bridge version 1.0.41\n"), out)

    def test_device_listings(self):
        cases = [
            ("none", {"devices": []}, "List of devices attached\n\n"),
            ("one", {}, "List of devices attached\nemulator-5554\tdevice\n\n"),
            ("several", {"devices": [{"serial": "A1"}, {"serial": "B2", "state": "offline"},
                                     {"serial": "C3", "state": "unauthorized"}]},
             "List of devices attached\nA1\tdevice\nB2\toffline\nC3\tunauthorized\n\n"),
            ("daemon notice", {"daemon_notice": True},
             "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
             "List of devices attached\nemulator-5554\tdevice\n\n"),
        ]
        for name, scenario, expected in cases:
            with self.subTest(name):
                self.scenario(scenario)
                self.assertEqual(self.adb("devices"), (0, expected, ""))

    def test_devices_error_fails_every_listing(self):
        text = "error: cannot connect to daemon at tcp:5037: Connection refused\n"
        self.scenario({"devices_error": text})
        self.assertEqual(self.adb("devices"), (1, "", text))
        self.assertEqual(self.adb("devices"), (1, "", text))

    def test_devices_sequence_changes_between_polls(self):
        self.scenario({"devices_sequence": [[["A1", "device"]], [["A1", "offline"]], []]})
        outputs = [self.adb_process("devices")[1] for _ in range(4)]
        self.assertEqual(outputs, ["List of devices attached\nA1\tdevice\n\n",
                                   "List of devices attached\nA1\toffline\n\n",
                                   "List of devices attached\n\n",
                                   "List of devices attached\n\n"])

    def test_device_selection_errors(self):
        self.scenario({"devices": [{"serial": "A1"}, {"serial": "B2", "state": "offline"}]})
        cases = [
            (("-s", "ZZ", "shell", "id"), "adb: device 'ZZ' not found\n"),
            (("-s", "B2", "shell", "id"), "adb: device offline\n"),
            (("shell", "id"), "adb: more than one device/emulator\n"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                self.assertEqual(self.adb(*args), (1, "", error))

    def test_profiles_and_su_forms(self):
        root_id = "uid=0(root) gid=0(root) groups=0(root) context=u:r:su:s0\n"
        cases = [
            # profile, command, expected status, expected output
            ("rooted", "id", 0, root_id),
            ("unrooted", "id", 0, "uid=2000(shell) gid=2000(shell) groups=2000(shell),"
                                  "1004(input) context=u:r:shell:s0\n"),
            ("unrooted", "su -c echo ABC", 127, "/system/bin/sh: su: inaccessible or not found\n"),
            ("unrooted", "su -c 'echo ABC'", 127,
             "/system/bin/sh: su: inaccessible or not found\n"),
            ("su", "su -c echo ABC", 0, "ABC\n"),
            ("su", "su -c 'id'", 0, root_id),
            ("su", "su -c 'cat '\\''/proc/version'\\'''", 1,
             "cat: /proc/version: No such file or directory\n"),
            ("rooted", "getprop 'ro.build.version.release'", 0, "9\n"),
            ("unrooted", "getprop ro.debuggable", 0, "0\n"),
            ("rooted", "am get-current-user", 0, "0\n"),
            ("rooted", "setprop service.adb.root 0; setprop ctl.restart adbd", 0, ""),
            ("unrooted", "setenforce 0", 1,
             "setenforce: Couldn't set enforcing status to '0': Permission denied\n"),
            ("unrooted", "echo 0 > /proc/sys/dev/i915/perf_stream_paranoid", 1,
             "/system/bin/sh: can't create /proc/sys/dev/i915/perf_stream_paranoid: "
             "Permission denied\n"),
            ("rooted", "unknown-command --flag", 0, ""),
        ]
        for profile, command, status, output in cases:
            with self.subTest(profile=profile, command=command):
                self.scenario({"devices": [{"profile": profile}]})
                self.assertEqual(self.shell(command)[:2], (status, output))

    def test_adb_root_on_a_debuggable_build(self):
        self.scenario({"devices": [{"profile": "debuggable"}]})
        self.assertEqual(self.shell("getprop ro.debuggable")[1], "1\n")
        self.assertIn("uid=2000", self.shell("id")[1])
        self.assertEqual(self.adb("-s", SERIAL, "root")[:2], (0, "restarting adbd as root\n"))
        self.assertIn("uid=0", self.shell("id")[1])

    def test_sysfs_reads_and_writes_through_super_echo(self):
        vsync = "/sys/module/gfx/parameters/vblank_sync"
        write = f"OUT_FILE='{vsync}' '{SUPER_ECHO}' echo '0'"
        self.assertEqual(self.shell(f"cat {vsync}")[:2], (0, "1\n"))
        self.assertEqual(self.shell(write)[:2], (0, ""))
        self.assertEqual(self.shell(f"cat '{vsync}'")[:2], (0, "0\n"))
        missing = f"OUT_FILE=/sys/nothing/here {SUPER_ECHO} echo 4"
        self.assertEqual(self.shell(missing)[:2], (1, f"{SUPER_ECHO}[2]: can't create "
                                                      "/sys/nothing/here: No such file or "
                                                      "directory\n"))
        self.scenario({"devices": [{"profile": "unrooted"}]})
        self.assertIn("Permission denied", self.shell(write)[1])

    def test_cpu_files(self):
        cpuinfo = self.shell("cat /proc/cpuinfo")[1]
        self.assertEqual(cpuinfo.count("processor\t:"), 4)
        self.assertEqual(cpuinfo.count("core id\t\t:"), 4)
        frequencies = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies"
        self.assertEqual(self.shell(f"cat {frequencies}")[1], "300000 600000 900000 \n")
        self.assertEqual(self.shell("cat /sys/devices/system/cpu/cpu3/cpufreq/scaling_max_freq"),
                         (0, "900000\n", ""))

    def test_forward_refuses_ports_below_the_first_free_one(self):
        self.scenario({"forward": {"first_free_port": 27064, "bind_error_ports": [27066]}})
        results = [self.adb("-s", SERIAL, "forward", f"tcp:{port}", "tcp:27072")
                   for port in range(27062, 27067)]
        refused = (1, "", "error: cannot bind socket\n")
        self.assertEqual(results, [refused, refused, (0, "", ""), (0, "", ""), refused])

    def test_application_listing_with_icons(self):
        component = "com.example.game/com.example.game.MainActivity"
        self.scenario({"devices": [{"applications": [
            {"component": component, "label": "Game", "category": "Games", "debuggable": True,
             "internet": False, "kind": "Launcher", "abi": "x86_64", "icon_hex": "89504e47"}]}]})
        start = ("am start -a android.intent.action.MAIN -n "
                 "'com.brenmar.vexa.packageinfo/com.brenmar.vexa.packageinfo.PackageInfo' "
                 "--ei bvexa_major_version 20 --ez vexa_extract_app_icons true")
        self.assertEqual(self.shell(f"rm -f '{COMPANION_FOLDER}applist.txt'")[0], 0)
        self.assertEqual(self.shell(start)[:2], (0, "Starting: Intent { act=android.intent."
                                                    "action.MAIN cmp=com.brenmar.vexa.packageinfo"
                                                    "/com.brenmar.vexa.packageinfo.PackageInfo }\n"))
        expected = {
            "applist.txt": ("[com.example.game/com.example.game.MainActivity][Game][Games]"
                            "[Debuggable][Not internet][Launcher][x86_64]\nEnd of list.\n").encode(),
            "appicons.dat": (struct.pack(">II", 1, 1) + component.encode() + b"\0"
                             + struct.pack(">IIII", 1, 1, 1, 4) + bytes.fromhex("89504e47")),
        }
        for name, content in expected.items():
            with self.subTest(name):
                temporary = "/data/local/tmp/" + name
                local = os.path.join(self.dir, name)
                self.assertEqual(self.adb("-s", SERIAL, "shell", f"rm {temporary}")[0], 0)
                self.assertEqual(self.adb("-s", SERIAL, "shell",
                                          f"cp {COMPANION_FOLDER}{name} {temporary}")[0], 0)
                code, out, _ = self.adb("-s", SERIAL, "pull", temporary, local)
                self.assertEqual(code, 0)
                self.assertIn("KB/s", out)
                with open(local, "rb") as f:
                    self.assertEqual(f.read(), content)

    def test_screen_locked_and_growing_list(self):
        start = ("am start -a android.intent.action.MAIN -n "
                 "com.brenmar.vexa.packageinfo/com.brenmar.vexa.packageinfo.PackageInfo")
        copy = f"cp {COMPANION_FOLDER}applist.txt /data/local/tmp/applist.txt"
        self.scenario({"devices": [{"screen_locked": True}]})
        self.shell(start)
        self.assertEqual(self.shell(f"cat {COMPANION_FOLDER}applist.txt")[1], "[screen locked]\n")
        self.scenario({"devices": [{"applist_sequence": ["[a/b][A]", "[a/b][A][c]\nEnd of list.\n"]}]})
        self.shell(start)
        seen = []
        for _ in range(3):
            self.shell(copy)
            seen.append(self.shell("cat /data/local/tmp/applist.txt")[1])
        self.assertEqual(seen, ["[a/b][A]", "[a/b][A][c]\nEnd of list.\n",
                                "[a/b][A][c]\nEnd of list.\n"])

    def test_companion_uninstall_and_install(self):
        version = f"cat {COMPANION_FOLDER}version.txt"
        self.scenario({"devices": [{"companion_version": "19.0.1"}]})
        self.assertEqual(self.shell(version)[1], "19.0.1\n")
        self.assertEqual(self.adb("-s", SERIAL, "uninstall", "com.brenmar.vexa.packageinfo")[:2],
                         (0, "Success\n"))
        self.assertEqual(self.shell(version)[:2],
                         (1, f"cat: {COMPANION_FOLDER}version.txt: No such file or directory\n"))
        missing = os.path.join(self.dir, "absent", "brenmar-vexa.apk")
        self.assertEqual(self.adb("-s", SERIAL, "install", missing),
                         (1, "", f"adb: failed to stat {missing}: No such file or directory\n"))
        apk = os.path.join(self.dir, "brenmar-vexa.apk")
        open(apk, "wb").close()
        code, out, _ = self.adb("-s", SERIAL, "install", apk)
        self.assertEqual((code, out.splitlines()[-1]), (0, "Success"))
        self.assertEqual(self.shell(version)[1], "20.1.1582212073\n")

    def test_push_and_pull_round_trip(self):
        local = os.path.join(self.dir, "in.bin")
        with open(local, "wb") as f:
            f.write(bytes(range(256)))
        code, out, _ = self.adb("-s", SERIAL, "push", local, "/data/local/tmp/x.bin")
        self.assertEqual(code, 0)
        self.assertIn("KB/s", out)
        back = os.path.join(self.dir, "out.bin")
        self.assertEqual(self.adb("-s", SERIAL, "pull", "/data/local/tmp/x.bin", back)[0], 0)
        with open(back, "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)))

    def test_start_inject_and_server_files(self):
        game = "com.example.game"
        self.scenario({"devices": [{"profile": "unrooted"}]})
        self.assertNotIn(game, self.shell("ps -A")[1])
        self.shell(f"am start -D -a android.intent.action.MAIN -n '{game}/{game}.MainActivity'")
        self.assertIn(f"u0_a100       4321 1 1000000 50000 0 0 S {game}\n", self.shell("ps -A")[1])
        self.assertEqual(self.shell(f"ls {COMPANION_FOLDER}connection_*.log")[0], 1)
        injector = f"run-as '{game}' '{COMPANION_FOLDER}x86/injector_pie' '4321'"
        self.assertEqual(self.shell(injector)[:2], (0, ""))
        self.assertEqual(self.shell(f"ls {COMPANION_FOLDER}connection_*.log")[:2],
                         (0, f"{COMPANION_FOLDER}connection_1.log\n"))
        self.assertEqual(self.shell(f"run-as com.unknown cat /proc/cpuinfo")[:2],
                         (1, "run-as: Package 'com.unknown' is unknown\n"))
        self.assertEqual(self.shell(f"am force-stop {game}")[:2], (0, ""))
        self.assertNotIn(game, self.shell("ps -A")[1])

    def test_scripted_rules_come_first_and_run_in_order(self):
        self.scenario({"devices": [{"shell": [
            {"match": "getprop ro.hardware", "output": "mossfell_acrn\n"},
            {"prefix": "am start", "outputs": ["Error: boom\n", {"output": "Starting\n",
                                                                  "exit": 0}]},
            {"regex": "^ls .*vexa_server", "output": "ls: missing\n", "exit": 1},
        ]}]})
        self.assertEqual(self.shell("getprop 'ro.hardware'")[:2], (0, "mossfell_acrn\n"))
        starts = [self.shell("am start -n a/b")[:2] for _ in range(3)]
        self.assertEqual(starts, [(0, "Error: boom\n"), (0, "Starting\n"), (0, "Starting\n")])
        self.assertEqual(self.shell(f"ls {COMPANION_FOLDER}vexa_server.log")[:2],
                         (1, "ls: missing\n"))

    def test_hanging_commands_answer_record_their_pid_and_wait(self):
        self.scenario({"hang": {"devices": 0.5, "shell": 0.5}})
        pids = os.path.join(self.dir, "pids")
        self.env["FAKE_ADB_PIDS"] = pids
        started = []
        for args in (["devices"], ["-s", SERIAL, "shell", "echo x"]):
            with self.subTest(args=args):
                process = subprocess.Popen([ADB, *args], env=self.env, stdout=subprocess.PIPE,
                                           text=True)
                self.assertTrue(process.stdout.readline())  # answered before the wait
                self.assertIsNone(process.poll())
                self.assertEqual(process.wait(timeout=60), 0)
                process.stdout.close()
                started.append(process.pid)
        self.assertEqual(self.adb_process("version")[0], 0)  # not named: no pid, no wait
        with open(pids) as f:
            self.assertEqual([int(line) for line in f], started)

    def test_nothing_is_ever_run_on_the_host(self):
        marker = os.path.join(self.dir, "pwned")
        for command in (f"$(touch {marker})", f"`touch {marker}`", f"echo x; touch {marker}",
                        f"su -c 'touch {marker}'"):
            with self.subTest(command=command):
                self.adb_process("-s", SERIAL, "shell", command)
                self.assertFalse(os.path.exists(marker))

    def test_runs_with_only_its_own_folder_on_path(self):
        self.env["PATH"] = os.path.dirname(ADB)
        result = subprocess.run(["adb", "version"], env=self.env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("Android Debug Bridge version 1.0.41\n"))

    def test_every_invocation_is_logged_as_its_argv(self):
        self.adb_process("version")
        self.adb_process("-s", SERIAL, "shell", "echo 'a b'")
        with open(self.log) as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(lines, [["version"], ["-s", SERIAL, "shell", "echo 'a b'"]])

    def test_bad_scenario_is_reported(self):
        self.scenario({"devices": [{"seriall": "x"}]})
        code, _, err = self.adb_process("devices")
        self.assertEqual(code, 2)
        self.assertIn("unknown device keys: seriall", err)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Fake adb: a scripted stand-in for the Android Debug Bridge and its devices.

Driven by the JSON scenario named by FAKE_ADB_SCENARIO (the defaults below
when unset). Every invocation is appended to FAKE_ADB_LOG as one JSON array of
its arguments. What a device remembers between invocations (its files, root,
running applications, consumed scripted outputs) lives in FAKE_ADB_STATE,
by default the scenario path + ".state". Nothing is ever run: device shell
commands are parsed and answered from a small model of a device, so crafted
names can do no harm. Every invocation ends at once, except the commands that
the scenario's "hang" names: those print their answer and then wait, as a hung
adb does (each appends its process id to FAKE_ADB_PIDS first, when set).
"""

import fcntl
import fnmatch
import json
import os
import re
import shlex
import struct
import sys
import time

from scenario_file import load_scenario_file, refuse_unknown

COMPANION = "com.brenmar.vexa.packageinfo"
COMPANION_FOLDER = "/data/data/com.brenmar.vexa.packageinfo/files/"
COMPANION_VERSION = "20.1.1582212073"
PACKAGE_INFO = COMPANION + "/com.brenmar.vexa.packageinfo.PackageInfo"
SYSTEM_VIEW = COMPANION + "/com.brenmar.vexa.packageinfo.SystemViewLauncher"
SUPER_ECHO = COMPANION_FOLDER + "super_echo.sh"
CPU_FOLDER = "/sys/devices/system/cpu/"
VSYNC_FILE = "/sys/module/gfx/parameters/vblank_sync"
USB_CHARGING_FILE = "/sys/class/power_supply/msic_charger/device/charge_enable"
SH = "/system/bin/sh"

DEFAULT_DEVICE = {
    "serial": "emulator-5554",
    "state": "device",
    "profile": "rooted",        # "rooted" (uid 0), "unrooted" (no su), "su" (su works),
                                # "debuggable" (adb root works)
    "cpus": 4,
    "arm": False,
    "frequencies": [300000, 600000, 900000],
    "release": "9",
    "hardware": "fakeboard",
    "current_user": "0",
    "awake": True,              # dumpsys power shows the screen kept awake
    # None: "Enforcing" on a rooted device, else "Permissive", since an unrooted device can't
    # run "setenforce 0", which initialisation sends to an enforcing device.
    "selinux": None,
    "screen_locked": False,
    "companion_version": COMPANION_VERSION,  # None: the companion package is not installed
    "install_version": COMPANION_VERSION,    # the version an install of a companion apk brings
    "connection_files": True,   # the injected server writes its connection file
    "applications": [
        {"component": "com.example.game/com.example.game.MainActivity", "label": "Example Game",
         "category": "Games", "debuggable": True, "internet": True, "kind": "Launcher",
         "abi": "x86", "pid": 4321},
    ],
    "processes": [["root", 1, "init"], ["system", 612, "system_server"]],
    "props": {},                # extra getprop values
    "files": {},                # extra device files: text, or {"hex": "..."}
    "shell": [],                # scripted rules, checked before the device model (see match_rule)
    "install": None,            # {"output": ..., "exit": ...} for every install
    "uninstall": None,
    "applist_sequence": None,   # applist.txt texts, one more per copy of the file
}

DEFAULT_SCENARIO = {
    "version": "1.0.41",
    "version_output": None,     # the whole banner instead
    "version_exit": 0,
    "daemon_notice": False,     # "* daemon started" lines before the device list
    "devices": [{}],            # each one merged over DEFAULT_DEVICE
    "devices_sequence": None,   # per "devices" call: [[serial, state], ...]; the last repeats
    "devices_error": None,      # text: "devices" fails with it (status 1), as without a server
    "forward": {"bind_error_ports": [], "first_free_port": None, "output": None, "exit": None},
    "hang": {},                 # command word ("devices", "shell", ...) -> seconds to wait after
}


class Result:
    """Output and exit status of one command."""

    def __init__(self, out="", code=0, err=""):
        self.out, self.code, self.err = out, code, err
        self.hang = 0  # seconds the invocation waits after answering

    def __add__(self, other):
        return Result(self.out + other.out, other.code, self.err + other.err)


# --- Scenario, state and log -------------------------------------------------


def load_scenario(environ):
    scenario = load_scenario_file(DEFAULT_SCENARIO, environ.get("FAKE_ADB_SCENARIO"))
    scenario["forward"] = dict(DEFAULT_SCENARIO["forward"], **scenario["forward"])
    devices = []
    for entry in scenario["devices"]:
        refuse_unknown("device", entry, DEFAULT_DEVICE)
        devices.append(dict(json.loads(json.dumps(DEFAULT_DEVICE)), **entry))
    scenario["devices"] = devices
    return scenario


def state_path(environ):
    if environ.get("FAKE_ADB_STATE"):
        return environ["FAKE_ADB_STATE"]
    if environ.get("FAKE_ADB_SCENARIO"):
        return environ["FAKE_ADB_SCENARIO"] + ".state"
    return None


class State:
    """What devices remember between invocations, in one locked JSON file."""

    def __init__(self, path):
        self.path = path
        self.data = {}
        self.lock = None
        if path:
            self.lock = open(path + ".lock", "a")
            fcntl.flock(self.lock, fcntl.LOCK_EX)
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    self.data = json.load(f)

    def counter(self, key):
        """Returns how often key was counted before, and counts once more."""
        counters = self.data.setdefault("counters", {})
        value = counters.get(key, 0)
        counters[key] = value + 1
        return value

    def save(self):
        if not self.path:
            return
        # One name serves: the lock is held until the rename.
        temporary = self.path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(self.data, f)
        os.replace(temporary, self.path)
        fcntl.flock(self.lock, fcntl.LOCK_UN)
        self.lock.close()


def log_invocation(args, environ):
    path = environ.get("FAKE_ADB_LOG")
    if not path:
        return
    with open(path, "a", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.write(json.dumps(args) + "\n")


# --- Device files ---------------------------------------------------------------


def cpuinfo(device):
    if device["arm"]:
        return "Processor\t: AArch64 Processor rev 4 (aarch64)\nHardware\t: Fake ARM board\n"
    blocks = []
    for n in range(device["cpus"]):
        blocks.append(f"processor\t: {n}\nvendor_id\t: GenuineIntel\nmodel name\t: Fake CPU\n"
                      f"core id\t\t: {n}\n")
    return "\n".join(blocks)


def applist_text(device):
    if device["screen_locked"]:
        return "[screen locked]\n"
    lines = []
    for app in device["applications"]:
        fields = [app["component"], app.get("label", ""), app.get("category", ""),
                  "Debuggable" if app.get("debuggable", True) else "Not debuggable",
                  "Internet" if app.get("internet", True) else "Not internet",
                  app.get("kind", "Launcher"), app.get("abi", "x86")]
        lines.append("".join(f"[{value}]" for value in fields))
    return "\n".join(lines + ["End of list.", ""])


def appicons_bytes(device):
    """The icon file: big-endian counts, NUL-terminated names, then id/length/bytes blocks."""
    named = [(app["component"], bytes.fromhex(app["icon_hex"]))
             for app in device["applications"] if app.get("icon_hex")]
    out = struct.pack(">II", 1, len(named))
    for number, (name, _) in enumerate(named, 1):
        out += name.encode("utf-8") + b"\0" + struct.pack(">I", number)
    out += struct.pack(">I", len(named))
    for number, (_, image) in enumerate(named, 1):
        out += struct.pack(">II", number, len(image)) + image
    return out


def initial_files(device):
    files = {"/proc/cpuinfo": cpuinfo(device),
             CPU_FOLDER + "cpu0/cpufreq/scaling_available_frequencies":
                 " ".join(str(f) for f in device["frequencies"]) + " \n",
             VSYNC_FILE: "1\n", USB_CHARGING_FILE: "4\n",
             "/proc/sys/dev/i915/perf_stream_paranoid": "1\n"}
    frequencies = device["frequencies"] or [0]
    for n in range(device["cpus"]):
        files[f"{CPU_FOLDER}cpu{n}/cpufreq/scaling_min_freq"] = f"{frequencies[0]}\n"
        files[f"{CPU_FOLDER}cpu{n}/cpufreq/scaling_max_freq"] = f"{frequencies[-1]}\n"
    if device["companion_version"] is not None:
        files.update(companion_files(device["companion_version"]))
    for path, content in device["files"].items():
        files[path] = bytes.fromhex(content["hex"]).decode("latin-1") \
            if isinstance(content, dict) else content.encode("utf-8").decode("latin-1")
    return files


def companion_files(version):
    return {COMPANION_FOLDER + "version.txt": version + "\n", SUPER_ECHO: "#!/system/bin/sh\n"}


# --- Device model -------------------------------------------------------------------


class Device:
    """One device of the scenario with its remembered state."""

    def __init__(self, config, state):
        self.config = config
        self.state = state
        self.mine = state.data.setdefault("devices", {}).setdefault(config["serial"], {})
        if "files" not in self.mine:
            profile = config["profile"]
            self.mine.update({
                "files": initial_files(config),  # bytes held as latin-1 text
                "adbd_root": profile == "rooted",
                "selinux": config["selinux"] or
                ("Enforcing" if profile == "rooted" else "Permissive"),
                "companion": config["companion_version"] is not None,
                "running": {},
            })

    # -- files (bytes stored as latin-1 text so that JSON keeps them exactly)

    def read(self, path):
        content = self.mine["files"].get(path)
        return None if content is None else content.encode("latin-1")

    def write(self, path, data):
        self.mine["files"][path] = data.decode("latin-1")

    def read_text(self, path):
        data = self.read(path)
        return None if data is None else data.decode("utf-8", errors="replace")

    def glob(self, pattern):
        return sorted(p for p in self.mine["files"] if fnmatch.fnmatchcase(p, pattern))

    # -- identity

    def props(self):
        props = {"ro.hardware": self.config["hardware"],
                 "ro.debuggable": "1" if self.config["profile"] in ("rooted", "debuggable") else "0",
                 "ro.build.version.release": self.config["release"],
                 "persist.device_config.runtime_native.usap_pool_enabled": "false"}
        props.update(self.config["props"])
        return props

    def has_su(self):
        return self.config["profile"] in ("rooted", "su")

    # -- adb commands other than shell

    def root(self):
        if self.mine["adbd_root"]:
            return Result("adbd is already running as root\n")
        if self.config["profile"] != "debuggable":
            return Result("adbd cannot run as root in production builds\n", 1)
        self.mine["adbd_root"] = True
        return Result("restarting adbd as root\n")

    def install(self, apk):
        scripted = self.config["install"]
        if scripted:
            return Result(scripted.get("output", ""), scripted.get("exit", 0))
        if not os.path.isfile(apk):
            return Result("", 1, f"adb: failed to stat {apk}: No such file or directory\n")
        if os.path.basename(apk).startswith("brenmar-vexa"):
            self.mine["companion"] = True
            for path, content in companion_files(self.config["install_version"]).items():
                self.write(path, content.encode())
        return Result("Performing Streamed Install\nSuccess\n")

    def uninstall(self, package):
        scripted = self.config["uninstall"]
        if scripted:
            return Result(scripted.get("output", ""), scripted.get("exit", 0))
        if package == COMPANION and self.mine["companion"]:
            self.mine["companion"] = False
            for path in self.glob(COMPANION_FOLDER + "*"):
                del self.mine["files"][path]
            return Result("Success\n")
        if any(package_of(a["component"]) == package for a in self.config["applications"]):
            return Result("Success\n")
        return Result("Failure [DELETE_FAILED_INTERNAL_ERROR]\n", 1)

    def push(self, local, remote):
        try:
            with open(local, "rb") as f:
                data = f.read()
        except OSError as error:
            return Result("", 1, f"adb: error: cannot stat '{local}': {error.strerror}\n")
        self.write(remote, data)
        return Result(f"{local}: 1 file pushed. {len(data) // 1024 + 1} KB/s "
                      f"({len(data)} bytes in 0.001s)\n")

    def pull(self, remote, local):
        data = self.read(remote)
        if data is None:
            return Result("", 1, f"adb: error: failed to stat remote object '{remote}': "
                                 "No such file or directory\n")
        with open(local, "wb") as f:
            f.write(data)
        return Result(f"{remote}: 1 file pulled. {len(data) // 1024 + 1} KB/s "
                      f"({len(data)} bytes in 0.001s)\n")

    # -- shell

    def shell(self, command):
        try:
            tokens = split_command(command)
        except ValueError as error:
            return Result(f"{SH}: syntax error: {error}\n", 2)
        result = Result()
        for simple in split_sequence(tokens):
            result = result + self.run(simple, as_root=self.mine["adbd_root"])
        return result

    def run(self, tokens, as_root):
        """One simple command: scripted rules first, then the device model."""
        if not tokens:
            return Result()
        if tokens[0] == "su":
            return self.run_su(tokens[1:])
        scripted = self.match_rule(tokens)
        if scripted:
            return scripted
        tokens, redirect = split_redirect(tokens)
        environment = {}
        while tokens and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", tokens[0]):
            name, _, value = tokens.pop(0).partition("=")
            environment[name] = value
        if not tokens:
            return Result()
        handler = SHELL_COMMANDS.get(tokens[0])
        if tokens[0].endswith("/super_echo.sh"):
            handler = Device.sh_super_echo
        elif tokens[0].endswith("/injector_pie"):
            handler = Device.sh_injector
        if handler is None:
            return Result("", 0)  # unscripted commands print nothing and succeed
        result = handler(self, tokens[1:], as_root, environment)
        if redirect:
            return self.redirect(result, redirect, as_root)
        return result

    def run_su(self, args):
        if not self.has_su():
            return Result(f"{SH}: su: inaccessible or not found\n", 127)
        if args[:1] != ["-c"]:
            return Result("su: only 'su -c COMMAND' is modelled\n", 1)
        inner = args[1:]
        if len(inner) == 1:  # the quoted form: one word holding the whole command
            try:
                inner = split_command(inner[0])
            except ValueError as error:
                return Result(f"{SH}: syntax error: {error}\n", 2)
        result = Result()
        for simple in split_sequence(inner):
            result = result + self.run(simple, as_root=True)
        return result

    def match_rule(self, tokens):
        """A scripted rule whose "match" (whole command), "prefix" or "regex" fits."""
        line = " ".join(tokens)
        for number, rule in enumerate(self.config["shell"]):
            if not (line == rule.get("match") or
                    ("prefix" in rule and line.startswith(rule["prefix"])) or
                    ("regex" in rule and re.search(rule["regex"], line))):
                continue
            if "outputs" in rule:  # consumed in order, the last one repeats
                used = self.state.counter(f"{self.config['serial']}/rule{number}")
                reply = rule["outputs"][min(used, len(rule["outputs"]) - 1)]
                if isinstance(reply, str):
                    reply = {"output": reply}
            else:
                reply = rule
            return Result(reply.get("output", ""), reply.get("exit", 0))
        return None

    def redirect(self, result, path, as_root):
        if not as_root:
            return Result(f"{SH}: can't create {path}: Permission denied\n", 1)
        self.write(path, result.out.encode("utf-8"))
        return Result("", result.code, result.err)

    # -- shell commands of the model: (self, args, as_root, environment) -> Result

    def sh_cat(self, args, as_root, environment):
        out = Result()
        for path in args:
            data = self.read_text(path)
            if data is None:
                out = out + Result(f"cat: {path}: No such file or directory\n", 1)
            else:
                out = out + Result(data)
        return out

    def sh_getprop(self, args, as_root, environment):
        props = self.props()
        if not args:
            return Result("".join(f"[{k}]: [{v}]\n" for k, v in sorted(props.items())))
        return Result(props.get(args[0], "") + "\n")

    def sh_id(self, args, as_root, environment):
        if as_root:
            return Result("uid=0(root) gid=0(root) groups=0(root) context=u:r:su:s0\n")
        return Result("uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input) "
                      "context=u:r:shell:s0\n")

    def sh_echo(self, args, as_root, environment):
        return Result(" ".join(args) + "\n")

    def sh_am(self, args, as_root, environment):
        if args[:1] == ["get-current-user"]:
            return Result(self.config["current_user"] + "\n")
        if args[:1] == ["force-stop"] and len(args) == 2:
            self.mine["running"].pop(args[1], None)
            return Result()
        if args[:1] == ["start"]:
            return self.start_activity(option_value(args, "-n"), args)
        return Result("", 0)

    def start_activity(self, component, args):
        intent = f"Starting: Intent {{ act={option_value(args, '-a')} cmp={component} }}\n"
        package = package_of(component)
        if package == COMPANION:
            if not self.mine["companion"]:
                return Result(intent + f"Error type 3\nError: Activity class {{{component}}} "
                              "does not exist.\n")
            self.companion_activity(component, args)
            return Result(intent)
        apps = [a for a in self.config["applications"] if a["component"] == component]
        if not apps:
            return Result(intent + f"Error type 3\nError: Activity class {{{component}}} "
                          "does not exist.\n")
        self.mine["running"][package] = apps[0].get("pid", 4321)
        return Result(intent)

    def companion_activity(self, component, args):
        """What the companion package writes when its activities start."""
        if component == PACKAGE_INFO:
            texts = self.config["applist_sequence"]
            text = texts[0] if texts else applist_text(self.config)
            self.write(COMPANION_FOLDER + "applist.txt", text.encode("utf-8"))
            if "vexa_extract_app_icons" in args:
                self.write(COMPANION_FOLDER + "appicons.dat", appicons_bytes(self.config))
        elif component == SYSTEM_VIEW:
            self.write(COMPANION_FOLDER + "vexa_server.log", b"server started\n")

    def sh_ps(self, args, as_root, environment):
        lines = ["USER           PID  PPID     VSZ    RSS WCHAN            ADDR S NAME"]
        entries = [(user, pid, name) for user, pid, name in self.config["processes"]]
        entries += [("u0_a100", pid, package) for package, pid in self.mine["running"].items()]
        for user, pid, name in entries:
            lines.append(f"{user:<12} {pid:>5} 1 1000000 50000 0 0 S {name}")
        return Result("\n".join(lines) + "\n")

    def sh_run_as(self, args, as_root, environment):
        if not args:
            return Result("run-as: usage: run-as <package-name> [--user <uid>] <command>\n", 1)
        package = args[0]
        apps = [a for a in self.config["applications"] if package_of(a["component"]) == package]
        if not apps:
            return Result(f"run-as: Package '{package}' is unknown\n", 1)
        if not apps[0].get("debuggable", True):
            return Result(f"run-as: package not debuggable: {package}\n", 1)
        return self.run(args[1:], as_root=False)

    def sh_rm(self, args, as_root, environment):
        for pattern in (a for a in args if not a.startswith("-")):
            for path in self.glob(pattern):
                del self.mine["files"][path]
        return Result()

    def sh_cp(self, args, as_root, environment):
        if len(args) != 2:
            return Result("cp: Need two arguments\n", 1)
        source, target = args
        data = self.read(source)
        if data is None:
            return Result(f"cp: {source}: No such file or directory\n", 1)
        self.write(target, data)
        texts = self.config["applist_sequence"]
        if texts and source == COMPANION_FOLDER + "applist.txt":
            # The companion keeps writing the list: every copy sees a later text.
            used = self.state.counter(f"{self.config['serial']}/applist")
            later = texts[min(used + 1, len(texts) - 1)]
            self.write(source, later.encode("utf-8"))
        return Result()

    def sh_ls(self, args, as_root, environment):
        out = Result()
        for pattern in (a for a in args if not a.startswith("-")):
            found = self.glob(pattern)
            if not found:
                out = out + Result(f"ls: {pattern}: No such file or directory\n", 1)
            else:
                out = out + Result("".join(p + "\n" for p in found))
        return out

    def sh_touch(self, args, as_root, environment):
        for path in args:
            if self.read(path) is None:
                self.write(path, b"")
        return Result()

    def sh_kill(self, args, as_root, environment):
        pids = {int(a) for a in args if a.isdigit()}
        for package, pid in list(self.mine["running"].items()):
            if pid in pids:
                del self.mine["running"][package]
        return Result()

    def sh_getenforce(self, args, as_root, environment):
        return Result(self.mine["selinux"] + "\n")

    def sh_setenforce(self, args, as_root, environment):
        if not as_root:
            return Result(f"setenforce: Couldn't set enforcing status to '{args[0]}': "
                          "Permission denied\n", 1)
        self.mine["selinux"] = "Enforcing" if args[:1] == ["1"] else "Permissive"
        return Result()

    def sh_dumpsys(self, args, as_root, environment):
        if args[:1] != ["power"]:
            return Result()
        value = -1 if self.config["awake"] else 10000
        return Result(f"POWER MANAGER (dumpsys power)\n  mWakefulness=Awake\n"
                      f"  mUserActivityTimeoutOverrideFromWindowManager={value}\n")

    def sh_ifconfig(self, args, as_root, environment):
        return Result("lo        Link encap:Local Loopback\n          inet addr:127.0.0.1  "
                      "Mask:255.0.0.0\n")

    def sh_super_echo(self, args, as_root, environment):
        target = environment.get("OUT_FILE", "")
        value = " ".join(args[1:]) if args[:1] == ["echo"] else ""
        if not self.mine["companion"]:
            return Result(f"{SH}: {SUPER_ECHO}: No such file or directory\n", 127)
        if not as_root:
            return Result(f"{SUPER_ECHO}[2]: can't create {target}: Permission denied\n", 1)
        if self.read(target) is None:
            return Result(f"{SUPER_ECHO}[2]: can't create {target}: No such file or directory\n",
                          1)
        self.write(target, (value + "\n").encode("utf-8"))
        return Result()

    def sh_injector(self, args, as_root, environment):
        if self.config["connection_files"]:
            self.write(COMPANION_FOLDER + "connection_1.log", b"listening\n")
        return Result()


SHELL_COMMANDS = {
    "cat": Device.sh_cat, "getprop": Device.sh_getprop, "id": Device.sh_id,
    "echo": Device.sh_echo, "am": Device.sh_am, "ps": Device.sh_ps, "run-as": Device.sh_run_as,
    "rm": Device.sh_rm, "cp": Device.sh_cp, "ls": Device.sh_ls, "touch": Device.sh_touch,
    "kill": Device.sh_kill, "getenforce": Device.sh_getenforce,
    "setenforce": Device.sh_setenforce, "dumpsys": Device.sh_dumpsys,
    "ifconfig": Device.sh_ifconfig,
}


def option_value(args, option):
    """The word after option, or an empty text."""
    if option in args and args.index(option) + 1 < len(args):
        return args[args.index(option) + 1]
    return ""


def package_of(component):
    return component.split("/", 1)[0]


def split_command(command):
    """Words of a device shell command, with ";" and ">" as words of their own."""
    lexer = shlex.shlex(command, posix=True, punctuation_chars=";>")
    lexer.whitespace_split = True
    return list(lexer)


def split_sequence(tokens):
    commands, current = [], []
    for token in tokens:
        if token == ";":
            commands.append(current)
            current = []
        else:
            current.append(token)
    commands.append(current)
    return [c for c in commands if c]


def split_redirect(tokens):
    if ">" in tokens:
        at = tokens.index(">")
        return tokens[:at] + tokens[at + 2:], (tokens[at + 1] if at + 1 < len(tokens) else "")
    return tokens, None


# --- adb commands -------------------------------------------------------------------------


def version(scenario):
    if scenario["version_output"] is not None:
        return Result(scenario["version_output"], scenario["version_exit"])
    return Result(f"Android Debug Bridge version {scenario['version']}\n"
                  f"Version 34.0.4-fake\nInstalled as {os.path.abspath(__file__)}\n",
                  scenario["version_exit"])


def device_list(scenario, state):
    if scenario["devices_error"] is not None:
        return Result("", 1, scenario["devices_error"])
    sequence = scenario["devices_sequence"]
    if sequence:
        listed = sequence[min(state.counter("devices"), len(sequence) - 1)]
    else:
        listed = [[d["serial"], d["state"]] for d in scenario["devices"]]
    out = ""
    if scenario["daemon_notice"]:
        out += "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
    out += "List of devices attached\n"
    out += "".join(f"{serial}\t{status}\n" for serial, status in listed)
    return Result(out + "\n")


def listed_states(scenario, state):
    """The device states of the current listing, without consuming a listing."""
    sequence = scenario["devices_sequence"]
    if sequence:
        used = state.data.get("counters", {}).get("devices", 1)
        return dict(map(tuple, sequence[min(max(used - 1, 0), len(sequence) - 1)]))
    return {d["serial"]: d["state"] for d in scenario["devices"]}


def choose_device(scenario, state, serial):
    states = listed_states(scenario, state)
    if serial is None:
        if not states:
            return None, Result("", 1, "adb: no devices/emulators found\n")
        if len(states) > 1:
            return None, Result("", 1, "adb: more than one device/emulator\n")
        serial = next(iter(states))
    if serial not in states:
        return None, Result("", 1, f"adb: device '{serial}' not found\n")
    if states[serial] == "offline":
        return None, Result("", 1, "adb: device offline\n")
    if states[serial] == "unauthorized":
        return None, Result("", 1, "adb: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS "
                                   "is not set\n")
    config = next((d for d in scenario["devices"] if d["serial"] == serial), None)
    if config is None:
        config = dict(json.loads(json.dumps(DEFAULT_DEVICE)), serial=serial)
    return Device(config, state), None


def forward(scenario, local, remote):
    config = scenario["forward"]
    if config["output"] is not None or config["exit"] is not None:
        return Result(config["output"] or "", config["exit"] or 0)
    port = int(local[4:]) if local.startswith("tcp:") and local[4:].isdigit() else None
    if port is None or not (remote.startswith("tcp:") or remote.startswith("jdwp:")):
        return Result("", 1, f"adb: error: cannot parse forward spec '{local}'\n")
    first_free = config["first_free_port"]
    if port in config["bind_error_ports"] or (first_free is not None and port < first_free):
        return Result("", 1, "error: cannot bind socket\n")
    return Result()


def run_on_device(device, args, scenario):
    command, rest = args[0], args[1:]
    if command == "shell":
        return device.shell(" ".join(rest))
    if command == "root":
        return device.root()
    if command == "install" and rest:
        return device.install(rest[-1])
    if command == "uninstall" and rest:
        return device.uninstall(rest[-1])
    if command == "push" and len(rest) == 2:
        return device.push(*rest)
    if command == "pull" and len(rest) == 2:
        return device.pull(*rest)
    if command == "forward" and len(rest) == 2:
        return forward(scenario, *rest)
    return Result("", 1, f"adb: unknown command {command}\n")


def dispatch(args, scenario, state):
    serial = None
    if args[:1] == ["-s"]:
        if len(args) < 2:
            return Result("", 1, "adb: -s requires an argument\n")
        serial, args = args[1], args[2:]
    if not args:
        return Result("", 1, "adb: no command given\n")
    if args[0] == "version":
        return version(scenario)
    if args[0] == "devices":
        return device_list(scenario, state)
    if args[0] in ("start-server", "kill-server"):
        return Result()
    device, failure = choose_device(scenario, state, serial)
    if failure:
        return failure
    return run_on_device(device, args, scenario)


def command_word(args):
    return args[2] if args[:1] == ["-s"] and len(args) > 2 else (args[:1] or [""])[0]


def run(args, environ):
    """The Result of one invocation with these arguments and this environment."""
    log_invocation(args, environ)
    try:
        scenario = load_scenario(environ)
    except (OSError, ValueError) as error:
        return Result("", 2, f"fake adb: bad scenario: {error}\n")
    state = State(state_path(environ))
    try:
        result = dispatch(args, scenario, state)
    finally:
        state.save()
    result.hang = scenario["hang"].get(command_word(args), 0)
    return result


def main(args):
    result = run(args, os.environ)
    sys.stdout.write(result.out)
    sys.stderr.write(result.err)
    if result.hang:
        sys.stdout.flush()
        sys.stderr.flush()
        if os.environ.get("FAKE_ADB_PIDS"):
            with open(os.environ["FAKE_ADB_PIDS"], "a", encoding="utf-8") as f:
                f.write(f"{os.getpid()}\n")
        time.sleep(result.hang)
    return result.code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

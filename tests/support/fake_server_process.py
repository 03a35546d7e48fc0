"""fake_server.py as a child process, for Python harnesses (standard library only).

    server = FakeServer(folder, scenario={"time_limit": 10})
    ... connect to 127.0.0.1:server.port ...
    server.messages(293)   # logged messages of that client code
    server.close()
"""
import json
import os
import select
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class FakeServer:
    """fake_server.py as a child process; its port comes from the first stdout line."""

    def __init__(self, folder, scenario=None, args=(), time_limit=30, start_limit=30):
        self.log = os.path.join(folder, "server.jsonl")
        command = [sys.executable, "-B", os.path.join(HERE, "fake_server.py"),
                   "--log", self.log, "--time-limit", str(time_limit)]
        if scenario is not None:
            path = os.path.join(folder, "scenario.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(scenario, f)
            command += ["--scenario", path]
        self.process = subprocess.Popen(command + list(args), stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], start_limit)
        line = self.process.stdout.readline() if ready else ""
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError("fake server did not start: %r" % line)
        self.port = int(line.split()[1])

    def events(self, name=None):
        """The logged events, or those of one kind ("accepted", "hello", "message", ...)."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            events = [json.loads(line) for line in f if line.strip()]
        return [e for e in events if name is None or e.get("event") == name]

    def messages(self, code):
        return [e for e in self.events("message") if e.get("code") == code]

    def wait_for(self, name, timeout=30.0, count=1):
        """The events of that kind once there are at least count; AssertionError after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.events(name)
            if len(found) >= count:
                return found
            if time.monotonic() > deadline:
                raise AssertionError("fake server logged %d of %d %r in %g s"
                                     % (len(found), count, name, timeout))
            time.sleep(0.05)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.process.stdout.close()

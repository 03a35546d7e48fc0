#!/usr/bin/env python3
"""Self-test of the fake xdg-open, run through its wrapper as programs run it."""
import json
import os
import subprocess
import tempfile
import unittest

OPENER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdg-open")


class FakeXdgOpenTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.dir = folder.name
        self.log = os.path.join(self.dir, "open.jsonl")

    def run_opener(self, *args, **env):
        environment = {"PATH": os.path.dirname(OPENER), "FAKE_XDG_OPEN_LOG": self.log}
        environment.update(env)
        return subprocess.run([OPENER] + list(args), env=environment, cwd=self.dir,
                              capture_output=True, timeout=30)

    def lines(self):
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def test_each_call_is_one_line_of_its_arguments_as_given(self):
        tricky = "https://example.invalid/a b?x=$(touch pwned)&y=`id`;(z)"
        self.assertEqual(self.run_opener(tricky).returncode, 0)
        self.assertEqual(self.run_opener("one", "two").returncode, 0)
        self.assertEqual(self.lines(), [[tricky], ["one", "two"]])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "pwned")))

    def test_without_a_log_the_line_goes_to_stdout_and_the_status_is_settable(self):
        result = self.run_opener("x", FAKE_XDG_OPEN_LOG="", FAKE_XDG_OPEN_EXIT="3")
        self.assertEqual(result.returncode, 3)
        self.assertEqual(json.loads(result.stdout), ["x"])
        self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""A private X server for one test process (standard library only).

Xvfb chooses a free display itself and writes its number to a descriptor (-displayfd), so
tests running in parallel never share or race for a fixed :N.

    with Xvfb() as x:
        subprocess.run(["xdpyinfo"], env=x.env(), check=True)
"""
import os
import select
import subprocess
import sys
import tempfile
import time

# -noreset: without it the server resets whenever its last client goes, and a connection made
# during the reset is refused; harnesses connect and disconnect many times.
COMMAND = ["Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"]


START_ATTEMPTS = 3


class XvfbError(RuntimeError):
    pass


class XvfbEnded(XvfbError):
    pass


class Xvfb:
    def __init__(self, start_limit=30.0, stop_limit=10.0):
        self.start_limit = start_limit
        self.stop_limit = stop_limit
        self.display = None
        self.process = None

    def __enter__(self):
        # Under load a starting server can fail to compile its keyboard map and end at once
        # ("XKB: Failed to compile keymap"): such a start is tried again.
        for attempt in range(START_ATTEMPTS):
            try:
                self._start()
                return self
            except XvfbEnded as ended:
                if attempt + 1 == START_ATTEMPTS:
                    raise
                sys.stderr.write("%s; starting another\n" % ended)
        return self

    def _start(self):
        read_end, write_end = os.pipe()
        with tempfile.TemporaryFile() as log:
            try:
                self.process = subprocess.Popen(
                    COMMAND[:1] + ["-displayfd", str(write_end)] + COMMAND[1:],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=log)
            finally:
                os.close(write_end)
            try:
                self.display = ":" + self._read_number(read_end, log)
            except BaseException:
                self.stop()
                raise
            finally:
                os.close(read_end)

    def __exit__(self, *exc):
        self.stop()
        return False

    def _read_number(self, fd, log):
        text = b""
        deadline = time.monotonic() + self.start_limit
        while b"\n" not in text:
            left = deadline - time.monotonic()
            if left <= 0:
                raise XvfbError("Xvfb did not start within %g s" % self.start_limit)
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(fd, 32)
            if not chunk:
                self.process.wait(self.stop_limit)
                log.seek(0)
                said = log.read()[-2000:].decode(errors="replace").strip()
                raise XvfbEnded("Xvfb ended before it accepted connections (exit status %s): %s"
                                % (self.process.returncode, said))
            text += chunk
        return text.split(b"\n", 1)[0].decode().strip()

    def env(self, base=None):
        """A copy of the environment (or of base) with DISPLAY pointing at this server."""
        out = dict(os.environ if base is None else base)
        out["DISPLAY"] = self.display
        return out

    def stop(self):
        if self.process is None:
            return
        self.process.terminate()
        try:
            self.process.wait(self.stop_limit)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None

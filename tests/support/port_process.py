"""A test double's child process that announces its port as its first output line, "PORT <n>".

Shared by the self-tests of the Python test doubles.
"""

import select
import subprocess


def start(command, timeout=10):
    """Starts the command; (process, port) once its port line arrived, else AssertionError."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    ready, _, _ = select.select([process.stdout], [], [], timeout)
    line = process.stdout.readline().decode() if ready else ""
    if not line.startswith("PORT "):
        stop(process)
        raise AssertionError(f"no port line: {line!r}")
    return process, int(line.split()[1])


def stop(process, timeout=10):
    """Kills the process unless it has ended, and reaps it."""
    if process.poll() is None:
        process.kill()
    process.wait(timeout)
    process.stdout.close()
    process.stderr.close()

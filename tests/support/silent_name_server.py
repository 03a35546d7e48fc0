"""A name server that reads every query and never answers (standard library only).

    python3 silent_name_server.py [--options "timeout:1 attempts:1"] [--log FILE]
        [--time-limit S]

For tests in the private namespaces that test::RunInPrivateNetwork (C++) and
orvella_harness.enter_network_namespace (Python) make: it binds a file naming 127.0.0.1 (and
the options, if given) over /etc/resolv.conf, listens on UDP 127.0.0.1:53, and gives loopback a
second address, UNNAMED_ADDRESS, that /etc/hosts does not name, so that the reverse lookup of
this machine's addresses goes to this server and waits for the resolver's time-outs (5 s a try,
2 tries by default). The first line on stdout is "PORT 53" once all of it is in place. It exits
at the time limit (default 120 s) or on SIGTERM, taking the mount and the address back; a
killed server leaves them to the namespace, which ends with the test.

It refuses (exit status 2, a line on stderr) outside a mount namespace that those helpers made
(the variable VEXA_PRIVATE_MOUNTS names it): the machine's own resolv.conf is never touched.
Log (--log, JSON lines): {"t": seconds, "event": "query", "bytes": n}.
"""
import argparse
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

UNNAMED_ADDRESS = "192.0.2.7"
RESOLV_CONF = "/etc/resolv.conf"
MOUNTS_VARIABLE = "VEXA_PRIVATE_MOUNTS"


def in_private_namespaces():
    recorded = os.environ.get(MOUNTS_VARIABLE, "")
    try:
        return recorded != "" and os.readlink("/proc/self/ns/mnt") == recorded
    except OSError:
        return False


def run(command):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(command), result.stderr.strip()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--options", default="", help="resolv.conf options, e.g. timeout:1")
    parser.add_argument("--log")
    parser.add_argument("--time-limit", type=float, default=120.0)
    args = parser.parse_args()
    if not in_private_namespaces():
        print("silent_name_server: not in a private mount namespace (%s); refusing to touch %s"
              % (MOUNTS_VARIABLE, RESOLV_CONF), file=sys.stderr)
        return 2

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 53))
    folder = tempfile.mkdtemp(prefix="silent-name-server-")
    conf = os.path.join(folder, "resolv.conf")
    with open(conf, "w", encoding="ascii") as f:
        f.write("nameserver 127.0.0.1\n")
        if args.options:
            f.write("options %s\n" % args.options)
    log = open(args.log, "a", encoding="utf-8") if args.log else None
    mounted = added = False
    try:
        run(["ip", "addr", "add", UNNAMED_ADDRESS + "/32", "dev", "lo"])
        added = True
        run(["mount", "--bind", conf, RESOLV_CONF])
        mounted = True
        print("PORT 53", flush=True)
        start = time.monotonic()
        while not stop and time.monotonic() - start < args.time_limit:
            readable, _, _ = select.select([server], [], [], 0.1)
            if not readable:
                continue
            data = server.recv(65536)
            if log:
                log.write(json.dumps({"t": round(time.monotonic() - start, 6), "event": "query",
                                      "bytes": len(data)}) + "\n")
                log.flush()
    except RuntimeError as error:
        print("silent_name_server: %s" % error, file=sys.stderr)
        return 2
    finally:
        if mounted:
            subprocess.run(["umount", RESOLV_CONF], stdin=subprocess.DEVNULL)
        if added:
            subprocess.run(["ip", "addr", "del", UNNAMED_ADDRESS + "/32", "dev", "lo"],
                           stdin=subprocess.DEVNULL)
        server.close()
        os.unlink(conf)
        os.rmdir(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: short valid message streams of every server layout."""
import os
import struct
import sys

MAGIC = 0x52435346


def frame(code, payload=b""):
    return struct.pack("<4I", MAGIC, code, 0, len(payload)) + payload


def operation(op, arg=0):
    # Frames with the top byte 0xFF drive one ServerAPI operation in the fuzzer.
    return struct.pack("<4I", MAGIC, 0xFF000000 | op, 0, arg)


def field(data):
    return struct.pack("<I", len(data)) + data


def u32(v):
    return field(struct.pack("<I", v))


def u64(v):
    return field(struct.pack("<Q", v))


def f64(v):
    return field(struct.pack("<d", v))


def record(uri, group=b"", sets=(), public=1):
    r = bytearray(949)
    r[0:len(uri)] = uri
    r[256:256 + 4] = b"Name"
    r[640:642] = b"ms"
    r[672:672 + len(group)] = group
    r[808:812] = struct.pack("<I", public)
    return field(bytes(r)) + u32(len(sets)) + b"".join(u32(s) for s in sets)


def sample(value, time_ns, index):
    return field(struct.pack("<dddQI", value, value - 1, value + 1, time_ns, index))


def metric_list(with_sets):
    metrics = [record(b"metric.dx.frame_number"), record(b"m.a", b"CPU", (3,)),
               record(b"m.b", b"", (7,))]
    sets = [(3, b"three"), (7, b"seven")] if with_sets else []
    return frame(291, u32(len(metrics)) + b"".join(metrics) + u32(len(sets)) +
                 b"".join(u32(i) + field(n) for i, n in sets))


def attach(app_id=5):
    return frame(305, u32(app_id) + u32(77))


def seeds():
    apps = frame(304, u32(2) + u32(5) + u32(77) + field(b"Game") + field(b"Apps") +
                 u32(6) + u32(78) + field(b"System View") + field(b"Tools"))
    subscribed = frame(293, u32(2) + field(b"m.a") + field(b"metric.dx.frame_number"))
    samples = frame(298, u32(3) + sample(1.5, 2_500_000_000, 0) + sample(2, 3, 1) +
                    sample(3, 4, 9))
    yield "session", (apps + attach() + metric_list(True) + subscribed + frame(316, f64(1.5)) +
                      samples + frame(305, u32(0xDEAD0A1D) + u32(0xFFFFFFFF)))
    yield "no_sets", attach() + metric_list(False) + subscribed + samples
    yield "overrides", (attach() + frame(300, u32(2) + u32(1) + field(b"Wire") + u32(2) +
                                         field(b"Flat")) + frame(301, u32(1)) +
                        operation(2, 2))
    yield "actions", (attach() + frame(303, u32(2) + u64((3 << 32) | 0) + u64((1 << 32) | 2)) +
                      operation(0, 2) + operation(0, 4))
    yield "system", attach() + frame(306, u32(1) + field(b"CPU") + field(b"x86"))
    yield "message", frame(307, u32(2) + field("Grüße".encode()))
    yield "trace", attach() + frame(310, field(b"\x01\x02\x03")) + frame(310, field(b""))
    yield "region", attach() + frame(320, field(b"frame") + field(b"\x01") + u64(123))
    yield "misc", (frame(292) + frame(322, field(b"/data")) + frame(312, b"x") + frame(0) +
                   frame(290) + frame(400, u32(1)))
    yield "sets_switch", (attach() + metric_list(True) + operation(3) + operation(4, 7) +
                          operation(5, 1) + operation(6, 2) + operation(7) + operation(8, 0))
    yield "select", apps + operation(1, 1) + operation(11) + attach(0) + operation(1, 3)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

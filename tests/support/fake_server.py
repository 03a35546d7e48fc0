#!/usr/bin/env python3
"""Fake measurement server for tests and benchmarks.

Speaks the server side of the measurement protocol on 127.0.0.1, driven by a
JSON scenario. It prints "PORT <n>" as its first line on stdout, records every
client message as a JSON line in a log file, bounds every wait and exits by
itself after a time limit. Run with --help for the options; the scenario keys
are described in DEFAULT_SCENARIO and in tests/support/README.md.
"""

import argparse
import array
import json
import os
import select
import socket
import struct
import sys
import threading
import time

from scenario_file import load_scenario_file, refuse_unknown

# --- Wire format -----------------------------------------------------------

MAGIC = 0x52435346  # "FSCR" in stream order
HEADER = struct.Struct("<IIII")  # magic, code, reserved, payload length
HEADER_BYTES = HEADER.size
MAX_CLIENT_PAYLOAD = 16 << 20  # anything larger from the client ends the session
SESSION_END_LIMIT = 10.0  # seconds a session whose client has gone may take to end (a hang cap)

HELLO_BYTES = 64
EXPECTED_HELLO = b"BVEX" + struct.pack("<HH", 80, 0) + bytes([20, 1]) + bytes(54)

FSEC_NOERROR = 0
REFUSAL_CODES = (1, 3, 4)
IRC_SERVERINFO = 290
NO_APPLICATION = 0xDEAD0A1D

CODE_NAMES = {
    0: "FSEC_NOERROR", 290: "IRC_SERVERINFO", 291: "IRC_METRICLIST",
    292: "IRC_AVERAGINGINTERVAL", 293: "IRC_SUBSCRIPTIONS", 294: "IRC_SAMPLINGINTERVAL",
    295: "IRC_VOLTAGEFILE", 296: "IRC_CURRENTFILE", 297: "IRC_CAPTUREFRAMECOUNT",
    298: "IRC_METRICVALUES", 300: "IRC_STATEOVERRIDES", 301: "IRC_STATEOVERRIDE",
    302: "IRC_PLATFORMOPTION", 303: "IRC_ACTIONS", 304: "IRC_APPLIST", 305: "IRC_APPLICATION",
    306: "IRC_SYSTEMINFO", 307: "IRC_MESSAGE", 309: "IRC_LOGOUTPUT", 310: "IRC_TRACEDATA",
    311: "IRC_STRINGOPTION", 314: "IRC_FINEGRAINED", 316: "IRC_SERVERTIME",
    320: "IRC_REGION", 321: "IRC_METRICSET", 322: "IRC_OUTPUTFOLDER",
}

# WireMetricRecord: text arrays (UTF-8, NUL-terminated unless full), then words.
RECORD_BYTES = 949
RECORD_TEXTS = (("uri", 256), ("name", 384), ("units", 32), ("group", 136))
SAMPLE = struct.Struct("<dddQI")  # value, minimum, maximum, time ns, index
assert SAMPLE.size == 36

# Wire action ids of capture_frame and capture_trace; the server answers each with a capture when
# configured.
ACTION_CAPTURE_FRAME = 0
ACTION_CAPTURE_TRACE = 1


def frame(code, payload=b"", magic=MAGIC, length=None):
    """One message: header and payload (length defaults to the payload's)."""
    if length is None:
        length = len(payload)
    return HEADER.pack(magic, code, 0, length) + payload


def field(data):
    """One size-prefixed field."""
    return struct.pack("<I", len(data)) + data


def u32(value):
    return field(struct.pack("<I", value & 0xFFFFFFFF))


def text(value):
    """A byte string field; both text forms are UTF-8 here."""
    return field(value.encode("utf-8"))


def counted(items, encode):
    return u32(len(items)) + b"".join(encode(item) for item in items)


def metric_record(metric):
    """The 949-byte block describing one metric."""
    record = bytearray(RECORD_BYTES)
    offset = 0
    for key, size in RECORD_TEXTS:
        data = metric.get(key, "").encode("utf-8")[:size]
        record[offset:offset + len(data)] = data
        offset += size
    flags = metric.get("flags", 1 if metric.get("public", True) else 0)
    struct.pack_into("<II", record, 808, flags, metric.get("value1", 0))
    struct.pack_into("<I", record, 817, metric.get("value2", 0))  # unaligned on purpose
    return bytes(record)


def encode_metric_list(metrics, sets):
    def one_metric(metric):
        return field(metric_record(metric)) + counted(metric.get("sets", []), u32)

    def one_set(entry):
        return u32(entry["id"]) + text(entry["name"])

    return counted(metrics, one_metric) + counted(sets, one_set)


def encode_samples(samples):
    """298 payload; a sample is [value, min, max, time_ns, index] or a dict."""
    def one(sample):
        if isinstance(sample, dict):
            value = sample.get("value", 0.0)
            sample = [value, sample.get("min", value), sample.get("max", value),
                      sample.get("time_ns", 0), sample.get("index", 0)]
        value, minimum, maximum, time_ns, index = sample
        return field(SAMPLE.pack(float(value), float(minimum), float(maximum), time_ns, index))

    return counted(samples, one)


def encode_fields(items):
    """Generic payload: a list of {"u32"|"u64"|"f64"|"text"|"hex"|"raw_hex": value}."""
    out = b""
    for item in items:
        (kind, value), = item.items()
        if kind == "u32":
            out += u32(value)
        elif kind == "u64":
            out += field(struct.pack("<Q", value))
        elif kind == "f64":
            out += field(struct.pack("<d", value))
        elif kind == "text":
            out += text(value)
        elif kind == "hex":
            out += field(bytes.fromhex(value))
        elif kind == "raw_hex":
            out += bytes.fromhex(value)
        else:
            raise ValueError(f"unknown field kind {kind!r}")
    return out


def encode_payload(message, scenario):
    """Payload of a scripted message {"code": N, ...}; missing data comes from the scenario."""
    code = message["code"]
    if "payload_hex" in message:
        return bytes.fromhex(message["payload_hex"])
    if "fields" in message:
        return encode_fields(message["fields"])
    if code == 291:
        return encode_metric_list(message.get("metrics", scenario["metrics"]),
                                  message.get("sets", scenario["metric_sets"]))
    if code == 293:
        return counted(message.get("uris", []), text)
    if code == 298:
        return encode_samples(message.get("samples", []))
    if code == 300:
        entries = message.get("overrides", scenario["state_overrides"])
        return counted(entries, lambda e: u32(e["id"]) + text(e["name"]))
    if code == 301:
        return u32(message.get("id", 0))
    if code == 303:
        entries = message.get("actions", scenario["actions"])
        return counted(entries, lambda e: field(struct.pack("<II", e["id"], e["flags"])))
    if code == 304:
        apps = message.get("applications", scenario["applications"])
        return counted(apps, lambda a: u32(a["id"]) + u32(a["pid"]) + text(a["name"])
                       + text(a.get("category", "")))
    if code == 305:
        current = scenario["current_application"] or {}
        return u32(message.get("id", current.get("id", NO_APPLICATION))) + \
            u32(message.get("pid", current.get("pid", 0)))
    if code == 306:
        entries = message.get("entries", scenario["system_info"])
        return counted(entries, lambda e: text(e[0]) + text(e[1]))
    if code == 307:
        return u32(message.get("level", 0)) + text(message.get("text", ""))
    if code == 310:
        return field(bytes.fromhex(message.get("hex", "")))
    if code == 316:
        return field(struct.pack("<d", message.get("seconds", 0.0)))
    if code == 320:
        begin = 1 if message.get("begin", True) else 0
        return text(message.get("name", "")) + field(bytes([begin])) \
            + field(struct.pack("<Q", message.get("time_ns", 0)))
    if code == 322:
        return text(message.get("folder", scenario["output_folder"] or ""))
    return b""


# Malformed frames the client must survive.
FAULTS = {
    "wrong_magic": lambda: frame(IRC_SERVERINFO, magic=0x58585858),
    "huge_length": lambda: frame(298, length=0xFFFFFFF0),
    "short_sample": lambda: frame(298, u32(1) + field(bytes(35))),
    "close_mid_frame": lambda: frame(307, length=100) + bytes(10),
}
# After these the connection is closed: the rest of the stream would make no sense.
CLOSING_FAULTS = ("wrong_magic", "huge_length", "close_mid_frame")

# Names usable in a message sequence for the messages built from scenario data.
NAMED_MESSAGES = {
    "metric_list": 291, "applications": 304, "system_info": 306, "state_overrides": 300,
    "actions": 303, "output_folder": 322, "current_application": 305,
}

# --- Decoding client messages ----------------------------------------------


class FieldReader:
    """Reads size-prefixed fields; raises ValueError when one does not fit."""

    def __init__(self, payload):
        self.data = payload
        self.pos = 0

    def take(self, expected=None):
        if len(self.data) - self.pos < 4:
            raise ValueError("missing field size")
        size, = struct.unpack_from("<I", self.data, self.pos)
        if len(self.data) - self.pos - 4 < size:
            raise ValueError(f"field of {size} bytes exceeds the payload")
        if expected is not None and size != expected:
            raise ValueError(f"field of {size} bytes, {expected} expected")
        start = self.pos + 4
        self.pos = start + size
        return self.data[start:self.pos]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def text(self):
        return self.take().decode("utf-8", errors="replace")


def decode_client_message(code, payload):
    """The fields of a client message where its layout is known."""
    reader = FieldReader(payload)
    if code == 292:
        tag, interval = struct.unpack("<II", reader.take(8))
        return {"tag": tag, "interval": interval}
    if code == 293:
        return {"uris": [reader.text() for _ in range(reader.u32())]}
    if code in (294, 297, 301, 302, 314, 321):
        key = {294: "interval", 297: "frames", 301: "id", 302: "value", 314: "on",
               321: "set"}[code]
        return {key: reader.u32()}
    if code in (295, 296):
        return {"path": reader.text()}
    if code == 303:
        return {"action": reader.u32()} if payload else {}
    if code == 305:
        return {"id": reader.u32(), "pid": reader.u32()}
    if code == 309:
        out, err = struct.unpack("<HH", reader.take(4))
        return {"stdout": out, "stderr": err}
    if code == 311:
        return {"value": reader.u32(), "text": reader.text()}
    return None


class FrameParser:
    """Splits the client's byte stream into (code, payload) messages."""

    def __init__(self):
        self.buffer = bytearray()

    def feed(self, data):
        self.buffer += data
        messages = []
        while len(self.buffer) >= HEADER_BYTES:
            magic, code, _, length = HEADER.unpack_from(self.buffer)
            if magic != MAGIC:
                raise ValueError(f"client frame with magic {magic:#x}")
            if length > MAX_CLIENT_PAYLOAD:
                raise ValueError(f"client frame with length {length}")
            end = HEADER_BYTES + length
            if len(self.buffer) < end:
                break
            messages.append((code, bytes(self.buffer[HEADER_BYTES:end])))
            del self.buffer[:end]
        return messages


# --- Scenario ----------------------------------------------------------------

DEFAULT_SCENARIO = {
    "time_limit": 30.0,          # seconds until the server exits by itself
    "connections": 0,            # exit after this many sessions ended (0: only at the time limit)
    "hello_timeout": 5.0,        # seconds to wait for the 64-byte client hello
    "strict_hello": True,        # a wrong hello is refused with code 3
    "silent_after_hello": False,  # send nothing at all after the hello
    "handshake": [0, 290],       # message sequence sent after the hello
    "after_handshake": None,     # sequence sent next; None: built from the data below
    "metrics": [
        {"uri": "metric.dx.frame_number", "name": "Frame Number", "units": "", "group": ""},
        {"uri": "metric.dx.fps", "name": "Frames per Second", "units": "fps",
         "group": "Graphics"},
        {"uri": "metric.cpu.load", "name": "CPU Load", "units": "%", "group": "CPU"},
    ],
    "metric_sets": [],           # [{"id": 1, "name": "Basic"}]
    "applications": [
        {"id": 1, "pid": 4242, "name": "System View", "category": "System"},
        {"id": 2, "pid": 4343, "name": "Demo Game", "category": "Games"},
    ],
    "current_application": {"id": 1, "pid": 4242},  # None: no application reported
    "system_info": None,         # [["name", "value"], ...]
    "state_overrides": None,     # [{"id": 1, "name": "..."}]
    "actions": [{"id": 0, "flags": 1}],  # wire action id and flags (bit 0 available, 1 active)
    "output_folder": None,
    "capture": None,             # {"path": FILE, "text": "Frame captured"} answers capture_frame
    "trace": None,               # see TRACE_DEFAULTS; given, capture_trace is offered and answered
    "accept_all_subscriptions": False,  # else only URIs of the metric list are accepted
    "auto_reply": True,          # answer 292, 293, 303 and 305 as a server does
    "reactions": {},             # {"<client code>": [message, ...]} sent after each such message
    "samples": {},               # see SAMPLE_DEFAULTS
    "disconnect_after": None,    # seconds after the handshake until the server closes
}

SAMPLE_DEFAULTS = {
    "rate": 60.0,          # batches per second; 0 streams pre-encoded batches as fast as possible
    "count": 0,            # batches to send (0: until the session ends)
    "start": "subscribed",  # or "handshake": stream the first "metrics" metrics at once
    "metrics": None,       # metric indexes streamed from the handshake; when subscribed: the
                           # least number of accepted URIs that starts a stream
    "per_metric": 1,       # samples per metric in one batch
    "values": None,        # list cycled per tick, or {uri: list}; default: the tick count + 1
    "time_start_ns": 1_000_000_000,
    "time_step_ns": None,  # default 1e9 / rate (1 ms when streaming as fast as possible)
    "chunk_batches": None,  # batches per pre-encoded chunk in the fast mode (default: ~256 KiB)
    "close_at_end": False,  # close the connection once "count" batches are sent
}


TRACE_DEFAULTS = {
    "blocks": ["54524143"],  # trace data blocks (hex) sent while the action is active
    "text": "Trace captured",  # the level-5 message that ends the capture
}


def load_scenario(path, overrides):
    """Defaults, then the scenario file, then command-line overrides; validated."""
    scenario = load_scenario_file(DEFAULT_SCENARIO, path)
    for key, value in overrides.items():
        if key == "samples":
            scenario["samples"] = dict(scenario["samples"], **value)
        else:
            scenario[key] = value
    refuse_unknown("sample", scenario["samples"], SAMPLE_DEFAULTS)
    scenario["samples"] = dict(SAMPLE_DEFAULTS, **scenario["samples"])
    if scenario["trace"] is not None:
        refuse_unknown("trace", scenario["trace"], TRACE_DEFAULTS)
        scenario["trace"] = dict(TRACE_DEFAULTS, **scenario["trace"])
        # Offered as available unless the action list says otherwise.
        actions = list(scenario["actions"] or [])
        if not any(a["id"] == ACTION_CAPTURE_TRACE for a in actions):
            actions.append({"id": ACTION_CAPTURE_TRACE, "flags": 1})
        scenario["actions"] = actions
    current = scenario["current_application"]
    if current is not None and current.get("id") == 0:
        raise ValueError("the current application id must not be 0")
    if scenario["after_handshake"] is None:
        scenario["after_handshake"] = [name for name, code in NAMED_MESSAGES.items()
                                       if scenario[_data_key(code)] is not None]
    sequences = [scenario["handshake"], scenario["after_handshake"]]
    sequences += list(scenario["reactions"].values())
    for item in (item for sequence in sequences for item in sequence):
        check_sequence_item(item)
    return scenario


def check_sequence_item(item):
    """Raises ValueError for an item that a message sequence can't hold."""
    if isinstance(item, bool) or not isinstance(item, (int, str, dict)):
        raise ValueError(f"not a message: {item!r}")
    if isinstance(item, str) and item not in NAMED_MESSAGES:
        raise ValueError(f"unknown message name {item!r}")
    if isinstance(item, dict) and not ("code" in item or "sleep" in item or "close" in item
                                       or item.get("fault") in FAULTS):
        raise ValueError(f"not a message: {item!r}")


def _data_key(code):
    return {291: "metrics", 304: "applications", 306: "system_info", 300: "state_overrides",
            303: "actions", 322: "output_folder", 305: "current_application"}[code]


# --- Log ------------------------------------------------------------------------


class EventLog:
    """JSON lines, one per event, flushed at once so that tests can poll the file.

    A brief log leaves the payloads and URI lists out of the message and subscribed events, for
    benchmarks whose clients send lists of many thousand URIs."""

    def __init__(self, path, brief=False):
        self.file = open(path, "w", encoding="utf-8") if path else None
        self.brief = brief
        self.lock = threading.Lock()
        self.start = time.monotonic()

    def write(self, event, **fields):
        if not self.file:
            return
        entry = {"t": round(time.monotonic() - self.start, 6), "event": event}
        entry.update(fields)
        with self.lock:
            self.file.write(json.dumps(entry) + "\n")
            self.file.flush()


def client_message_entry(code, payload, brief=False):
    entry = {"code": code, "name": CODE_NAMES.get(code, ""), "bytes": len(payload)}
    if not brief:
        entry["payload"] = payload[:65536].hex()
    try:
        decoded = decode_client_message(code, payload)
        if decoded is not None and brief and "uris" in decoded:
            entry["count"] = len(decoded["uris"])
        elif decoded is not None and not brief:
            entry["fields"] = decoded
    except (ValueError, struct.error) as error:
        entry["decode_error"] = str(error)
    return entry


# --- Sample streams -------------------------------------------------------------


class SampleStream:
    """Batches of 298 at a fixed rate: one sample per metric and tick."""

    def __init__(self, config, uris):
        self.config = config
        self.uris = uris
        self.per_metric = max(1, config["per_metric"])
        self.step_ns = config["time_step_ns"] or int(1e9 / config["rate"])
        self.period = 1.0 / config["rate"]
        self.batches = 0
        self.next_due = time.monotonic()

    def finished(self):
        return 0 < self.config["count"] <= self.batches

    def seconds_until_due(self):
        return max(0.0, self.next_due - time.monotonic())

    def value(self, tick, uri):
        values = self.config["values"]
        if isinstance(values, dict):
            values = values.get(uri)
        if values:
            return float(values[tick % len(values)])
        return float(tick + 1)

    def next_bytes(self):
        samples = []
        for j in range(self.per_metric):
            tick = self.batches * self.per_metric + j
            time_ns = self.config["time_start_ns"] + tick * self.step_ns
            for index, uri in enumerate(self.uris):
                value = self.value(tick, uri)
                samples.append([value, value, value, time_ns, index])
        self.batches += 1
        self.next_due += self.period
        return frame(298, encode_samples(samples)), len(samples)


class FastSampleStream:
    """Pre-encoded chunks of 298 batches, sent back to back.

    Between chunks only the values (value = minimum = maximum = tick + 1) and
    the times change. Seen from byte 4 of a batch, every f64 and u64 of a sample
    sits on an 8-byte boundary and a batch is a whole number of words, so each
    field is patched for a whole chunk with one strided slice assignment.
    """

    def __init__(self, config, uris):
        self.config = config
        self.per_metric = max(1, config["per_metric"])
        self.metric_count = len(uris)
        self.step_ns = config["time_step_ns"] or 1_000_000
        slots = self.per_metric * self.metric_count
        template = frame(298, encode_samples(
            [[0.0, 0.0, 0.0, 0, slot % self.metric_count] for slot in range(slots)]))
        self.batch_bytes = len(template)
        assert self.batch_bytes == HEADER_BYTES + 8 + slots * 40 and self.batch_bytes % 8 == 0
        self.batch_words = self.batch_bytes // 8
        # Small enough for the cache: the patching walks the chunk once per field.
        self.chunk_batches = config["chunk_batches"] or max(1, (256 << 10) // self.batch_bytes)
        self.chunk = bytearray(template * self.chunk_batches + bytes(4))
        words = memoryview(self.chunk)[4:]
        self.doubles = words.cast("d")
        self.words = words.cast("Q")
        self.batches = 0

    def finished(self):
        return 0 < self.config["count"] <= self.batches

    def seconds_until_due(self):
        return 0.0

    def next_bytes(self):
        count = self.chunk_batches
        if self.config["count"]:
            count = min(count, self.config["count"] - self.batches)
        pm, step, stride = self.per_metric, self.step_ns, self.batch_words
        end = count * stride
        for j in range(pm):
            first = self.batches * pm + j
            last = first + count * pm
            values = _native_le(array.array("d", range(first + 1, last + 1, pm)))
            start_ns = self.config["time_start_ns"]
            times = _native_le(array.array("Q", range(start_ns + first * step,
                                                      start_ns + last * step, pm * step)))
            for index in range(self.metric_count):
                word = 3 + 5 * (j * self.metric_count + index)  # the slot's value field
                for offset in range(3):
                    self.doubles[word + offset:end:stride] = values
                self.words[word + 3:end:stride] = times
        self.batches += count
        return memoryview(self.chunk)[:count * self.batch_bytes], count * pm * self.metric_count


def _native_le(values):
    """The array's bytes as little-endian, for assignment into a native-order view."""
    if sys.byteorder != "little":
        values.byteswap()
    return values


# --- Sessions -----------------------------------------------------------------------


class SessionEnd(Exception):
    """The session is over (the reason is the message)."""


class Session:
    """One client connection played through the scenario."""

    def __init__(self, number, sock, scenario, log, deadline):
        self.number = number
        self.sock = sock
        self.scenario = scenario
        self.log = log
        self.deadline = deadline
        self.parser = FrameParser()
        self.metric_uris = [m["uri"] for m in scenario["metrics"]]
        self.listed_uris = set(self.metric_uris)
        self.current = scenario["current_application"]
        self.action_flags = {a["id"]: a["flags"] for a in scenario["actions"] or []}
        self.stream = None
        self.stream_started = 0.0
        self.samples_sent = 0
        self.disconnect_at = None

    def run(self):
        reason = "finished"
        try:
            self.sock.settimeout(5.0)  # bounds every send
            if self.receive_hello():
                self.play()
        except SessionEnd as end:
            reason = str(end)
        except OSError as error:
            reason = f"socket error: {error}"
        except Exception as error:  # a scenario the checks let through; end this session only
            reason = f"error: {error!r}"
        finally:
            self.end_stream()
            self.close_gracefully()
            self.log.write("closed", session=self.number, reason=reason)

    def receive_hello(self):
        hello = self.receive_exactly(HELLO_BYTES, self.scenario["hello_timeout"])
        valid = hello == EXPECTED_HELLO
        self.log.write("hello", session=self.number, hex=hello.hex(), valid=valid)
        if len(hello) < HELLO_BYTES:
            raise SessionEnd("no complete hello")
        if not valid and self.scenario["strict_hello"]:
            self.sock.sendall(frame(3))
            raise SessionEnd("wrong hello refused with code 3")
        return True

    def play(self):
        if self.scenario["silent_after_hello"]:
            self.serve()
            return
        handshake = self.scenario["handshake"]
        self.send_sequence(handshake)
        if any(isinstance(item, int) and item in REFUSAL_CODES for item in handshake):
            raise SessionEnd("refused")
        if self.scenario["disconnect_after"] is not None:
            self.disconnect_at = time.monotonic() + self.scenario["disconnect_after"]
        self.send_sequence(self.scenario["after_handshake"])
        config = self.scenario["samples"]
        if config["start"] == "handshake":
            count = config["metrics"] or len(self.metric_uris)
            self.start_stream(self.metric_uris[:count])
        self.serve()

    def serve(self):
        """Reads client messages and sends due sample batches until the session ends."""
        while True:
            now = time.monotonic()
            if now >= self.deadline:
                raise SessionEnd("time limit")
            if self.disconnect_at is not None and now >= self.disconnect_at:
                raise SessionEnd("disconnect_after")
            wait = min(self.deadline, self.disconnect_at or self.deadline) - now
            if self.stream:
                wait = min(wait, self.stream.seconds_until_due())
            readable, _, _ = select.select([self.sock], [], [], min(wait, 0.25))
            if readable:
                self.receive_available()
            if self.stream and self.stream.seconds_until_due() == 0.0:
                self.send_batch()

    def receive_available(self):
        data = self.sock.recv(1 << 16)
        if not data:
            raise SessionEnd("peer closed")
        try:
            messages = self.parser.feed(data)
        except ValueError as error:
            self.log.write("bad_client_frame", session=self.number, error=str(error))
            raise SessionEnd(str(error))
        for code, payload in messages:
            self.log.write("message", session=self.number,
                           **client_message_entry(code, payload, self.log.brief))
            self.react(code, payload)

    def react(self, code, payload):
        if self.scenario["auto_reply"]:
            try:
                self.auto_reply(code, payload)
            except (ValueError, struct.error) as error:
                self.log.write("not_answered", session=self.number, code=code, error=str(error))
        self.send_sequence(self.scenario["reactions"].get(str(code), []))

    def auto_reply(self, code, payload):
        fields = decode_client_message(code, payload)
        if code == 292:
            self.send_sequence([292])
        elif code == 293:
            self.accept_subscriptions(fields["uris"])
        elif code == 305:
            self.select_application(fields["id"])
        elif code == 303 and "action" in fields:
            self.perform_action(fields["action"])

    def accept_subscriptions(self, uris):
        if not self.scenario["accept_all_subscriptions"]:
            uris = [u for u in uris if u in self.listed_uris]
        self.send_sequence([{"code": 293, "uris": uris}])
        config = self.scenario["samples"]
        if config["start"] == "subscribed":
            self.end_stream()
            if uris and len(uris) >= (config["metrics"] or 1):
                self.start_stream(uris)
        # A stream started at the handshake has sent batches that the client could not map yet.
        listed = {"count": len(uris)} if self.log.brief else {"uris": uris}
        self.log.write("subscribed", session=self.number, **listed,
                       batches_before=self.stream.batches if self.stream else 0)

    def select_application(self, app_id):
        apps = {a["id"]: a for a in self.scenario["applications"]}
        if app_id != NO_APPLICATION and app_id not in apps:
            self.log.write("not_answered", session=self.number, code=305,
                           error=f"unknown application {app_id}")
            return
        pid = apps[app_id]["pid"] if app_id in apps else 0
        self.current = None if app_id == NO_APPLICATION else {"id": app_id, "pid": pid}
        self.send_sequence([{"code": 305, "id": app_id, "pid": pid}])

    def perform_action(self, action):
        capture, trace = self.scenario["capture"], self.scenario["trace"]
        if action == ACTION_CAPTURE_FRAME and capture:
            self.capture_frame(capture)
        elif action == ACTION_CAPTURE_TRACE and trace and self.action_flags.get(action, 0) & 1:
            self.run_capture(action, trace["blocks"], trace["text"])
        else:
            if self.action_flags.get(action, 0) & 1:  # one it offers: started or stopped
                self.action_flags[action] ^= 2
            self.send_action_states()

    def capture_frame(self, capture):
        """The capture file, then the capture with a message that names it."""
        path = capture["path"]
        try:
            with open(path, "wb") as f:
                f.write(capture.get("content", "capture").encode("utf-8"))
        except OSError as error:
            self.log.write("capture_error", session=self.number, error=str(error))
        self.run_capture(ACTION_CAPTURE_FRAME, [],
                         capture.get("text", "Frame captured") + "\n" + path)

    def run_capture(self, action, blocks, message):
        """Active, the trace blocks and the level-5 message, then available again; each step
        its own write, as a server sends them while it works."""
        self.action_flags[action] = 3
        self.send_action_states()
        if blocks:
            self.send_sequence([{"code": 310, "hex": block} for block in blocks])
        self.send_sequence([{"code": 307, "level": 5, "text": message}])
        self.action_flags[action] = 1
        self.send_action_states()

    def send_action_states(self):
        entries = [{"id": i, "flags": f} for i, f in sorted(self.action_flags.items())]
        self.send_sequence([{"code": 303, "actions": entries}])

    # -- sending

    def send_sequence(self, sequence):
        """Sends the messages of a sequence, writing consecutive frames at once."""
        pending = b""
        for item in sequence:
            if isinstance(item, dict) and ("sleep" in item or "close" in item):
                self.send_logged(pending)
                pending = b""
                if item.get("close"):
                    raise SessionEnd("closed by the scenario")
                self.bounded_sleep(float(item["sleep"]))
                continue
            if isinstance(item, dict) and "fault" in item:
                pending += FAULTS[item["fault"]]()
                if item["fault"] in CLOSING_FAULTS:
                    self.send_logged(pending)
                    raise SessionEnd(f"fault {item['fault']}")
                continue
            pending += self.encode(item)
        self.send_logged(pending)

    def send_logged(self, data):
        """One write of frames; logged once it has been handed to the socket."""
        if not data:
            return
        self.sock.sendall(data)
        self.log.write("sent", session=self.number, bytes=len(data))

    def encode(self, item):
        if isinstance(item, int):
            return frame(item)
        if isinstance(item, str):
            item = {"code": NAMED_MESSAGES[item]}
        return frame(item["code"], encode_payload(item, self.scenario_now()))

    def scenario_now(self):
        return dict(self.scenario, current_application=self.current)

    def bounded_sleep(self, seconds):
        time.sleep(max(0.0, min(seconds, 5.0, self.deadline - time.monotonic())))

    # -- samples

    def start_stream(self, uris):
        config = self.scenario["samples"]
        if not uris:
            return
        kind = SampleStream if config["rate"] > 0 else FastSampleStream
        self.stream = kind(config, uris)
        self.stream_started = time.monotonic()
        self.samples_sent = 0
        self.log.write("stream_start", session=self.number, uris=uris)

    def send_batch(self):
        data, samples = self.stream.next_bytes()
        self.sock.sendall(data)
        self.samples_sent += samples
        if self.stream.finished():
            self.end_stream()
            if self.scenario["samples"]["close_at_end"]:
                raise SessionEnd("samples sent")

    def end_stream(self):
        if not self.stream:
            return
        seconds = time.monotonic() - self.stream_started
        self.log.write("stream_end", session=self.number, batches=self.stream.batches,
                       samples=self.samples_sent, seconds=round(seconds, 6))
        self.stream = None

    # -- socket helpers

    def receive_exactly(self, count, timeout):
        data = b""
        end = time.monotonic() + timeout
        while len(data) < count:
            left = min(end, self.deadline) - time.monotonic()
            if left <= 0:
                break
            readable, _, _ = select.select([self.sock], [], [], left)
            if not readable:
                break
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def close_gracefully(self):
        """FIN after everything sent, so that the client reads it all before the end."""
        try:
            self.sock.shutdown(socket.SHUT_WR)
            end = time.monotonic() + 1.0
            while time.monotonic() < end:
                readable, _, _ = select.select([self.sock], [], [], end - time.monotonic())
                if not readable or not self.sock.recv(1 << 16):
                    break
        except OSError:
            pass
        self.sock.close()


def refuse_busy(sock, log):
    """A second client while one is served: code 4, as a server with a client does."""
    hello = b""
    try:
        sock.settimeout(2.0)
        hello = sock.recv(HELLO_BYTES)
    except OSError:
        pass
    try:
        sock.sendall(frame(4))
        sock.shutdown(socket.SHUT_WR)
        sock.recv(1 << 16)  # until the client closes, bounded by the timeout
    except OSError:
        pass
    finally:
        log.write("refused_busy", hex=hello.hex())
        sock.close()


# --- Server ---------------------------------------------------------------------------


def bind_listener(port_range):
    """A loopback listener on the first free port of the range (0: ephemeral)."""
    first, last = port_range
    for port in range(first, min(last, 65535) + 1):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(("127.0.0.1", port))
        except OSError:
            listener.close()
            continue
        listener.listen(8)
        return listener
    raise OSError(f"no free port in {first}-{last}")


def peer_closed(sock):
    """Whether the client has shut its side down (unread data before it or not)."""
    try:
        poller = select.poll()
        poller.register(sock, select.POLLRDHUP | select.POLLHUP)
        return bool(poller.poll(0))
    except (OSError, ValueError):  # the session has closed it already
        return True


def serve(scenario, log, port_range):
    deadline = time.monotonic() + scenario["time_limit"]
    listener = bind_listener(port_range)
    port = listener.getsockname()[1]
    sys.stdout.write(f"PORT {port}\n")
    sys.stdout.flush()
    log.write("listening", port=port)
    sessions, active, active_sock = 0, None, None
    reason = "time limit"
    while time.monotonic() < deadline:
        if active and not active.is_alive():
            active = None
            if scenario["connections"] and sessions >= scenario["connections"]:
                reason = "connections served"
                break
        readable, _, _ = select.select([listener], [], [], min(0.1, deadline - time.monotonic()))
        if not readable:
            continue
        sock, peer = listener.accept()
        if active:
            # A session whose client has closed is ending, not busy: a client that reconnects
            # at once must not find it still there, however slowly its thread gets to run.
            active.join(SESSION_END_LIMIT if peer_closed(active_sock) else 0.05)
        if active and active.is_alive():
            threading.Thread(target=refuse_busy, args=(sock, log), daemon=True).start()
            continue
        if active and scenario["connections"] and sessions >= scenario["connections"]:
            sock.close()
            reason = "connections served"
            break
        sessions += 1
        log.write("accepted", session=sessions, peer=f"{peer[0]}:{peer[1]}")
        session = Session(sessions, sock, scenario, log, deadline)
        active, active_sock = threading.Thread(target=session.run, daemon=True), sock
        active.start()
    listener.close()
    if active:
        active.join(max(0.0, deadline - time.monotonic()) + 2.0)
    log.write("exit", reason=reason)


# --- Command line ------------------------------------------------------------------------


def parse_port_range(value):
    first, _, last = value.partition("-")
    return int(first), int(last or first)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scenario", help="JSON scenario file")
    parser.add_argument("--log", help="JSON-lines log of every client message")
    parser.add_argument("--brief-log", action="store_true",
                        help="log URI counts instead of payloads and URI lists")
    parser.add_argument("--port-range", type=parse_port_range, default=(0, 0),
                        help="listen on the first free port of A-B (default: ephemeral)")
    parser.add_argument("--time-limit", type=float, help="seconds until the server exits")
    parser.add_argument("--connections", type=int, help="exit after N sessions")
    parser.add_argument("--refuse", type=int, choices=REFUSAL_CODES,
                        help="answer the hello with this refusal code")
    parser.add_argument("--fault", choices=sorted(FAULTS),
                        help="send this malformed frame right after the handshake")
    parser.add_argument("--silent", action="store_true", help="send nothing after the hello")
    parser.add_argument("--disconnect-after", type=float,
                        help="close the connection N seconds after the handshake")
    parser.add_argument("--rate", type=float, help="sample batches per second (0: flat out)")
    parser.add_argument("--count", type=int, help="sample batches to send (0: no limit)")
    parser.add_argument("--per-metric", type=int, help="samples per metric in a batch")
    parser.add_argument("--start", choices=("subscribed", "handshake"),
                        help="start the samples on subscription or right after the handshake")
    return parser.parse_args(argv)


def overrides_from(args):
    overrides, samples = {}, {}
    for key in ("time_limit", "connections", "disconnect_after"):
        if getattr(args, key) is not None:
            overrides[key] = getattr(args, key)
    if args.refuse is not None:
        overrides["handshake"] = [args.refuse]
    if args.fault:
        overrides["after_handshake"] = [{"fault": args.fault}]
    if args.silent:
        overrides["silent_after_hello"] = True
    for key in ("rate", "count", "per_metric", "start"):
        if getattr(args, key) is not None:
            samples[key] = getattr(args, key)
    if samples:
        overrides["samples"] = samples
    return overrides


def main(argv):
    args = parse_arguments(argv)
    try:
        scenario = load_scenario(args.scenario, overrides_from(args))
    except (OSError, ValueError) as error:
        print(f"fake_server: bad scenario: {error}", file=sys.stderr)
        return 2
    serve(scenario, EventLog(args.log, args.brief_log), args.port_range)
    return 0


if __name__ == "__main__":
    status = main(sys.argv[1:])
    sys.stdout.flush()
    # Session threads may still sit in a bounded wait; nothing of theirs needs cleaning up.
    os._exit(status)

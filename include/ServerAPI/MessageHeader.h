#pragma once
// The measurement server's wire format: the client's opening block, frame header, command codes,
// fixed records and limits.
// Everything on the wire is little-endian; read and write it with WireBytes.h, never by
// casting these structs over received bytes.
#include <cstddef>
#include <cstdint>

// The server's TCP port when an address names none.
constexpr unsigned kDefaultServerPort = 27072;

// ClientHello: the 64-byte block the client sends first on every connection, without a header.
constexpr size_t kClientHelloBytes = 64;
constexpr uint8_t kClientHelloMagic[4] = {'B', 'V', 'E', 'X'};  // offset 0, stream order
constexpr size_t kClientHelloVersionOffset = 4;                 // u16
constexpr uint16_t kClientHelloVersion = 80;
constexpr size_t kClientHelloMajorOffset = 8;
constexpr uint8_t kClientHelloMajor = 20;
constexpr size_t kClientHelloMinorOffset = 9;
constexpr uint8_t kClientHelloMinor = 1;  // the rest of the block is zero

struct MessageHeader {
    uint32_t magic;     // kMessageMagic
    uint32_t code;      // a CommandCode
    uint32_t reserved;  // 0 when sent
    uint32_t length;    // payload bytes; while building or decoding, the write or read position
};
static_assert(sizeof(MessageHeader) == 16);

constexpr uint32_t kMessageMagic = 0x52435346;  // "FSCR" in stream order
constexpr size_t kMessageHeaderBytes = sizeof(MessageHeader);
// Byte offsets of the header words inside a message.
constexpr size_t kMessageMagicOffset = offsetof(MessageHeader, magic);
constexpr size_t kMessageCodeOffset = offsetof(MessageHeader, code);
constexpr size_t kMessageReservedOffset = offsetof(MessageHeader, reserved);
constexpr size_t kMessageLengthOffset = offsetof(MessageHeader, length);  // also read position
static_assert(kMessageCodeOffset == 4 && kMessageLengthOffset == 12);
// Larger payloads from a peer are treated as a broken connection, never allocated.
constexpr uint64_t kMaxPayloadBytes = 256ull << 20;
// Every payload field starts with its u32 byte size.
constexpr size_t kFieldSizeBytes = 4;
// A peer's text that is shown or kept (messages, application, device and set names, system
// information, accepted URIs: anything but a metric record, whose arrays are fixed) is cut to
// this many bytes, at a character boundary and ending in an ellipsis, before it is converted:
// one long text cost many times its size and stalled the window's layout.
constexpr size_t kMaxPeerTextBytes = 4096;

enum CommandCode : uint32_t {
    FSEC_NOERROR = 0,                 // S>C  first message of the handshake
    FSEC_INCOMPATIBLE_VERSION_1 = 1,  // S>C  refusal: incompatible versions
    FSEC_INCOMPATIBLE_VERSION = 3,    // S>C  refusal: incompatible versions
    FSEC_ALREADY_CONNECTED = 4,       // S>C  refusal: another client is connected
    IRC_SERVERINFO = 290,             // S>C  completes the handshake
    IRC_METRICLIST = 291,             // S>C  metric records and metric sets
    IRC_AVERAGINGINTERVAL = 292,      // C>S  8-byte block {1000, interval}; S>C acknowledgement
    IRC_SUBSCRIPTIONS = 293,          // C>S  wanted URIs; S>C accepted URIs (sample indexes)
    IRC_SAMPLINGINTERVAL = 294,       // C>S  u32
    IRC_VOLTAGEFILE = 295,            // C>S  UTF-8 path
    IRC_CURRENTFILE = 296,            // C>S  UTF-8 path
    IRC_CAPTUREFRAMECOUNT = 297,      // C>S  u32
    IRC_METRICVALUES = 298,           // S>C  list of WireMetricSample
    IRC_STATEOVERRIDES = 300,         // S>C  list of {u32 id, locale text}
    IRC_STATEOVERRIDE = 301,          // C>S  u32 id to select; S>C u32 current id
    IRC_PLATFORMOPTION = 302,         // C>S  u32
    IRC_ACTIONS = 303,                // C>S  u32 wire action id; S>C list of ActionStateEntry
    IRC_APPLIST = 304,                // S>C  list of {u32 id, u32 pid, UTF-8 name, UTF-8 category}
    IRC_APPLICATION = 305,            // both {u32 id, u32 pid}
    IRC_SYSTEMINFO = 306,             // S>C  list of {locale name, locale value}
    IRC_MESSAGE = 307,                // S>C  u32 level, UTF-8 text
    IRC_LOGOUTPUT = 309,              // C>S  4-byte block {u16 stdout, u16 stderr}
    IRC_TRACEDATA = 310,              // S>C  one field of trace-capture bytes
    IRC_STRINGOPTION = 311,           // C>S  u32 value, byte string
    IRC_IGNORED_312 = 312,            // S>C  dropped unread
    IRC_IGNORED_313 = 313,            // S>C  dropped unread
    IRC_FINEGRAINED = 314,            // C>S  u32 0 or 1
    IRC_IGNORED_315 = 315,            // S>C  dropped unread
    IRC_SERVERTIME = 316,             // S>C  8-byte block: f64 server clock in seconds
    IRC_REGION = 320,                 // S>C  name, 1-byte begin flag, 8-byte u64 time in ns
    IRC_METRICSET = 321,              // C>S  u32 set id
    IRC_OUTPUTFOLDER = 322,           // S>C  byte string
};

#pragma pack(push, 1)
// One metric of IRC_METRICLIST. Text arrays are UTF-8, NUL-terminated only when shorter.
struct WireMetricRecord {
    char uri[256];
    char name[384];
    char units[32];
    char group[136];
    uint32_t publicFlags;  // bit 0: public
    uint32_t value1;
    uint8_t unused;
    uint32_t value2;  // unaligned on the wire
    uint8_t reserved[128];
};

// One sample of IRC_METRICVALUES.
struct WireMetricSample {
    double value;
    double minimum;
    double maximum;
    uint64_t timeNs;  // server clock
    uint32_t index;   // into the accepted subscriptions (the last IRC_SUBSCRIPTIONS received)
};
#pragma pack(pop)
static_assert(sizeof(WireMetricRecord) == 949);
static_assert(sizeof(WireMetricSample) == 36);

static_assert(offsetof(WireMetricRecord, name) == 256 && offsetof(WireMetricRecord, units) == 640 &&
              offsetof(WireMetricRecord, group) == 672 &&
              offsetof(WireMetricRecord, publicFlags) == 808 &&
              offsetof(WireMetricRecord, value1) == 812 &&
              offsetof(WireMetricRecord, value2) == 817);
static_assert(offsetof(WireMetricSample, timeNs) == 24 && offsetof(WireMetricSample, index) == 32);

// A time of the server's clock in nanoseconds (as sent, or already widened to double) in
// seconds, moved by clockOffset onto the owner's clock.
constexpr double SampleTimeSeconds(double timeNs, double clockOffset = 0.0)
{
    return timeNs / 1e9 + clockOffset;
}

// Client action ids (index of the action flags, argument of PerformAction).
enum ActionId : uint32_t {
    ACTION_PAUSE = 0,
    ACTION_NEXT_FRAME = 1,
    ACTION_CAPTURE_FRAME = 2,
    ACTION_CAPTURE_TRACE = 3,
    ACTION_SWITCH_PROFILED_CTX = 4,
    ACTION_CREATE_PREVIEW = 5,
};
constexpr uint32_t kActionCount = 6;
// The wire numbers actions differently: kActionWireIds[client id] is the wire id.
constexpr uint32_t kActionWireIds[kActionCount] = {2, 3, 0, 1, 4, 5};
// Action-state entries from the server with a wire id from this one on change nothing.
constexpr uint32_t kActionStateWireIdLimit = 5;

// The client id of a wire id; kActionCount for none.
constexpr uint32_t ClientActionId(uint32_t wireId)
{
    for (uint32_t id = 0; id < kActionCount; ++id)
        if (kActionWireIds[id] == wireId) return id;
    return kActionCount;
}

// IRC_ACTIONS from the server: a list of 8-byte blocks, low word wire id, high word flags.
constexpr uint32_t kActionFlagAvailable = 1u << 0;
constexpr uint32_t kActionFlagActive = 1u << 1;

// IRC_AVERAGINGINTERVAL's first word.
constexpr uint32_t kAveragingIntervalTag = 1000;

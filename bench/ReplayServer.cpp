// A measurement server for benchmarks whose sending costs next to nothing, so that a benchmark
// measures its client and not its server. It records one session of the fake server
// (tests/support/fake_server.py streaming a few sample batches as fast as it can) once, then
// plays that session to its own clients: the messages up to the acceptance of the subscriptions
// as recorded, then the recorded batches extended without end (every sample field moves by the
// step between the first two recorded batches), sent as fast as the socket takes them.
//
//   replay_server --record-from PORT [--batches N] [--connections N] [--time-limit S]
//                 [--log FILE]
//
// Listens on 127.0.0.1; the first line on stdout is "PORT <n>". Per session: the 64-byte hello,
// the recorded handshake and the messages after it, then 292 is answered with 292 and 293 with
// the URIs of the metric list among those asked for. An acceptance of exactly the recorded URIs
// (in any order) starts the stream at batch 0, again on every such acceptance; any other
// acceptance ends it. With --batches N the session closes (after everything sent) once a stream
// has sent N batches. Exits after --connections sessions (0: no limit) or at the time limit.
// The log (JSON lines, times in seconds of CLOCK_MONOTONIC, the clock of Python's
// time.monotonic) holds the events listening, accepted, subscribed (uris), stream_start,
// stream_end (batches, samples, seconds), closed (reason) and exit.
#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "ServerAPI/WireSampleList.h"
#include "Utils/TransportTCP.h"
#include "Utils/UniqueFd.h"
#include "config/Utf8.h"
#include "server/MessageReader.h"
#include "server/MessageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kChunkBytes = 256 << 10;           // batches patched and handed over at once
constexpr size_t kMaxClientPayloadBytes = 1 << 20;  // a client's messages are small
constexpr int kPollMs = 250;
constexpr double kRecordTimeoutSeconds = 30;

struct Options {
    int recordFrom = 0;
    uint64_t batches = 0;  // per stream, then the session closes; 0: no end
    int connections = 1;   // 0: until the time limit
    double timeLimit = 60;
    std::string logPath;
};

double MonotonicSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

[[noreturn]] void Fail(const std::string& text)
{
    std::fprintf(stderr, "replay_server: %s\n", text.c_str());
    std::exit(2);
}

std::string JsonText(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : Utf8::FromWide(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::wstring>& texts)
{
    std::string out = "[";
    for (const std::wstring& text : texts) out += (out.size() > 1 ? ", " : "") + JsonText(text);
    return out + "]";
}

class EventLog {
public:
    explicit EventLog(const std::string& path)
        : file_(path.empty() ? nullptr : std::fopen(path.c_str(), "w"))
    {
        if (!path.empty() && !file_) Fail("cannot write the log " + path);
    }
    ~EventLog()
    {
        if (file_) std::fclose(file_);
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // fields: further JSON members, each starting with ", ".
    void Write(const char* event, const std::string& fields = "")
    {
        if (!file_) return;
        std::fprintf(file_, "{\"t\": %.6f, \"event\": \"%s\"%s}\n", MonotonicSeconds(), event,
                     fields.c_str());
        std::fflush(file_);
    }

private:
    FILE* file_;
};

uint32_t Code(const Bytes& frame)
{
    return Wire::LoadU32(frame.data() + kMessageCodeOffset);
}

// Decoding needs header word 3 at 0 (the read position); received frames hold their length.
MessageReader ReaderOf(Bytes& frame)
{
    Wire::StoreU32(frame.data() + kMessageLengthOffset, 0);
    return MessageReader(frame);
}

std::vector<std::wstring> DecodeUriList(Bytes frame)
{
    MessageReader reader = ReaderOf(frame);
    std::vector<std::wstring> uris(reader.ReadCount(kFieldSizeBytes));
    for (std::wstring& uri : uris) reader.ReadWideString(uri);
    return uris;
}

Bytes EncodeUriList(const std::vector<std::wstring>& uris)
{
    MessageWriter writer;
    writer.Begin(IRC_SUBSCRIPTIONS);
    writer.AppendU32(static_cast<uint32_t>(uris.size()));
    for (const std::wstring& uri : uris) writer << uri;
    return writer.Message();
}

bool SameSet(std::vector<std::wstring> a, std::vector<std::wstring> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

bool ReceiveExactly(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool SendAll(int fd, const Bytes& bytes)
{
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// One whole frame from a blocking socket; false when the peer closed.
bool ReceiveFrame(int fd, Bytes& frame)
{
    frame.resize(kMessageHeaderBytes);
    if (!ReceiveExactly(fd, frame.data(), kMessageHeaderBytes)) return false;
    if (Wire::LoadU32(frame.data()) != kMessageMagic) Fail("the recorded server sent no frame");
    const uint32_t length = Wire::LoadU32(frame.data() + kMessageLengthOffset);
    if (length > kMaxPayloadBytes) Fail("the recorded server sent a huge frame");
    frame.resize(kMessageHeaderBytes + length);
    return ReceiveExactly(fd, frame.data() + kMessageHeaderBytes, length);
}

// ---- the recording ---------------------------------------------------------------------------

// What one batch adds to a sample of the recorded stream.
struct SampleStep {
    double value;
    double minimum;
    double maximum;
    uint64_t timeNs;
};

struct Recording {
    Bytes preamble;                        // handshake and the messages after it, as sent
    std::vector<std::wstring> metricUris;  // of the metric list
    std::vector<std::wstring> streamUris;  // the accepted subscription that started the stream
    Bytes batch;                           // the first recorded batch, as sent
    std::vector<WireMetricSample> first;   // its samples
    std::vector<SampleStep> steps;

    uint32_t SamplesPerBatch() const { return static_cast<uint32_t>(first.size()); }
};

std::vector<WireMetricSample> SamplesOf(const Bytes& batch)
{
    const WireSampleList list(batch.data() + kMessageHeaderBytes,
                              batch.size() - kMessageHeaderBytes);
    std::vector<WireMetricSample> samples(list.Count());
    for (uint32_t i = 0; i < list.Count(); ++i) samples[i] = list.Sample(i);
    return samples;
}

WireMetricSample Advanced(const WireMetricSample& s, const SampleStep& step, uint64_t batches)
{
    WireMetricSample out = s;
    const auto k = double(batches);
    out.value += k * step.value;
    out.minimum += k * step.minimum;
    out.maximum += k * step.maximum;
    out.timeNs += batches * step.timeNs;
    return out;
}

bool SameSample(const WireMetricSample& a, const WireMetricSample& b)
{
    return a.value == b.value && a.minimum == b.minimum && a.maximum == b.maximum &&
           a.timeNs == b.timeNs && a.index == b.index;
}

// The steps from the first two batches; every later recorded batch must follow them.
void LearnSteps(Recording& r, const std::vector<Bytes>& batches)
{
    if (batches.size() < 2) Fail("record at least two sample batches");
    r.batch = batches[0];
    r.first = SamplesOf(batches[0]);
    const std::vector<WireMetricSample> second = SamplesOf(batches[1]);
    if (r.first.empty() || second.size() != r.first.size()) Fail("unequal recorded batches");
    for (size_t i = 0; i < r.first.size(); ++i) {
        const WireMetricSample &a = r.first[i], &b = second[i];
        r.steps.push_back(
            {b.value - a.value, b.minimum - a.minimum, b.maximum - a.maximum, b.timeNs - a.timeNs});
    }
    for (size_t k = 0; k < batches.size(); ++k) {
        const std::vector<WireMetricSample> samples = SamplesOf(batches[k]);
        bool follows = batches[k].size() == r.batch.size() && samples.size() == r.first.size();
        for (size_t i = 0; follows && i < samples.size(); ++i)
            follows = SameSample(samples[i], Advanced(r.first[i], r.steps[i], k));
        if (!follows)
            Fail("recorded batch " + std::to_string(k) + " does not move by a fixed step");
    }
}

// One session of the fake server: hello, everything up to its metric list, a subscription of
// every listed metric, its acceptance and the batches until the server closes.
Recording Record(int port)
{
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (fd.Get() < 0 || connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        Fail("cannot reach the server to record on port " + std::to_string(port));
    timeval timeout{time_t(kRecordTimeoutSeconds), 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!SendAll(fd.Get(), TransportTCP::BuildClientHello())) Fail("cannot send the hello");

    Recording r;
    std::vector<Bytes> batches;
    bool asked = false;
    bool accepted = false;
    Bytes frame;
    while (ReceiveFrame(fd.Get(), frame)) {
        const uint32_t code = Code(frame);
        if (accepted) {
            if (code == IRC_METRICVALUES) batches.push_back(frame);
            continue;
        }
        if (asked && code == IRC_SUBSCRIPTIONS) {
            r.streamUris = DecodeUriList(frame);
            accepted = true;
            continue;
        }
        r.preamble.insert(r.preamble.end(), frame.begin(), frame.end());
        if (asked || code != IRC_METRICLIST) continue;
        Bytes list = frame;
        std::vector<MetricInfo> metrics;
        ReaderOf(list).ReadRecordList(metrics);
        for (const MetricInfo& m : metrics) r.metricUris.push_back(m.uri);
        if (!SendAll(fd.Get(), EncodeUriList(r.metricUris))) Fail("cannot subscribe");
        asked = true;
    }
    if (!accepted) Fail("the recorded server accepted no subscription");
    LearnSteps(r, batches);
    return r;
}

// ---- serving ---------------------------------------------------------------------------------

// Whole batches of the stream, patched in place for every chunk that is sent: only the four
// numbers of every sample change, stored in the host's order, which is the wire's.
class BatchChunk {
public:
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stores in the wire's order");

    explicit BatchChunk(const Recording& r)
        : batchBytes_(r.batch.size()),
          batchesPerChunk_(std::max<size_t>(1, kChunkBytes / r.batch.size()))
    {
        for (size_t i = 0; i < batchesPerChunk_; ++i)
            bytes_.insert(bytes_.end(), r.batch.begin(), r.batch.end());
        for (size_t i = 0; i < r.first.size(); ++i) {
            const WireMetricSample& s = r.first[i];
            const SampleStep& d = r.steps[i];
            slots_.push_back({{s.value, s.minimum, s.maximum},
                              {d.value, d.minimum, d.maximum},
                              s.timeNs,
                              d.timeNs});
        }
    }

    // The batches first .. first + count - 1 of a stream, count <= BatchesPerChunk().
    const uint8_t* Fill(uint64_t first, size_t count)
    {
        constexpr size_t kSamplesAt =
            kMessageHeaderBytes + WireSampleList::kCountFieldBytes + kFieldSizeBytes;
        for (size_t k = 0; k < count; ++k) {
            const uint64_t batch = first + k;
            const auto scale = double(batch);
            uint8_t* p = bytes_.data() + k * batchBytes_ + kSamplesAt;
            for (const Slot& slot : slots_) {
                double numbers[3];
                for (int j = 0; j < 3; ++j) numbers[j] = slot.numbers[j] + scale * slot.steps[j];
                const uint64_t timeNs = slot.timeNs + batch * slot.timeStepNs;
                std::memcpy(p + offsetof(WireMetricSample, value), numbers, sizeof numbers);
                std::memcpy(p + offsetof(WireMetricSample, timeNs), &timeNs, sizeof timeNs);
                p += WireSampleList::kSampleFieldBytes;
            }
        }
        return bytes_.data();
    }
    size_t BatchesPerChunk() const { return batchesPerChunk_; }
    size_t BatchBytes() const { return batchBytes_; }

private:
    struct Slot {
        double numbers[3];  // value, minimum, maximum of the first batch
        double steps[3];
        uint64_t timeNs;
        uint64_t timeStepNs;
    };
    static_assert(offsetof(WireMetricSample, minimum) == 8 &&
                  offsetof(WireMetricSample, maximum) == 16);

    const size_t batchBytes_;
    const size_t batchesPerChunk_;
    std::vector<Slot> slots_;
    Bytes bytes_;
};

class Session {
public:
    Session(int fd, int number, const Recording& r, const Options& o, EventLog& log,
            double deadline)
        : fd_(fd),
          number_(number),
          recording_(r),
          options_(o),
          log_(log),
          deadline_(deadline),
          chunk_(r)
    {
    }

    // Plays the session to its end; returns why it ended.
    std::string Run()
    {
        if (!ReceiveHello()) return "no complete hello";
        outbox_ = recording_.preamble;
        for (;;) {
            if (MonotonicSeconds() >= deadline_) return "time limit";
            pollfd p{fd_, short(POLLIN | (HasBytesToSend() ? POLLOUT : 0)), 0};
            if (poll(&p, 1, kPollMs) < 0 && errno != EINTR) return "poll failed";
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !Receive()) return ended_;
            if ((p.revents & POLLOUT) && !SendSome()) return ended_;
        }
    }

    // Logs the end of a stream still running.
    void EndStream()
    {
        if (!streaming_) return;
        streaming_ = false;
        const uint64_t samples = streamBatches_ * recording_.SamplesPerBatch();
        log_.Write("stream_end",
                   Fields() + ", \"batches\": " + std::to_string(streamBatches_) +
                       ", \"samples\": " + std::to_string(samples) +
                       ", \"seconds\": " + std::to_string(MonotonicSeconds() - streamStarted_));
    }

private:
    std::string Fields() const { return ", \"session\": " + std::to_string(number_); }

    bool ReceiveHello()
    {
        uint8_t hello[kClientHelloBytes];
        size_t got = 0;
        while (got < sizeof hello && MonotonicSeconds() < deadline_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0) continue;
            const ssize_t n = recv(fd_, hello + got, sizeof hello - got, 0);
            if (n <= 0) return false;
            got += size_t(n);
        }
        return got == sizeof hello;
    }

    bool HasBytesToSend() const
    {
        return chunkSent_ < chunkBytes_ || outboxSent_ < outbox_.size() || StreamHasMore();
    }
    bool StreamHasMore() const
    {
        return streaming_ && (options_.batches == 0 || streamBatches_ < options_.batches);
    }

    // Reads what has arrived and answers every whole frame; false when the session ended.
    bool Receive()
    {
        uint8_t buffer[64 << 10];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (n <= 0) return End(n == 0 ? "peer closed" : "socket error");
        inbox_.insert(inbox_.end(), buffer, buffer + n);
        while (inbox_.size() >= kMessageHeaderBytes) {
            const uint32_t length = Wire::LoadU32(inbox_.data() + kMessageLengthOffset);
            if (Wire::LoadU32(inbox_.data()) != kMessageMagic || length > kMaxClientPayloadBytes)
                return End("bad client frame");
            if (inbox_.size() < kMessageHeaderBytes + length) break;
            const auto end = inbox_.begin() + std::ptrdiff_t(kMessageHeaderBytes + length);
            React(Bytes(inbox_.begin(), end));
            inbox_.erase(inbox_.begin(), end);
        }
        return true;
    }

    void React(const Bytes& frame)
    {
        const uint32_t code = Code(frame);
        if (code == IRC_AVERAGINGINTERVAL) {
            Bytes ack(kMessageHeaderBytes, 0);
            Wire::StoreU32(ack.data() + kMessageMagicOffset, kMessageMagic);
            Wire::StoreU32(ack.data() + kMessageCodeOffset, IRC_AVERAGINGINTERVAL);
            Queue(ack);
        } else if (code == IRC_SUBSCRIPTIONS) {
            try {
                Accept(DecodeUriList(frame));
            } catch (const InvalidBufferFormat&) {
                log_.Write("not_answered", Fields() + ", \"code\": 293");
            }
        }
    }

    void Accept(const std::vector<std::wstring>& asked)
    {
        std::vector<std::wstring> uris;
        for (const std::wstring& uri : asked) {
            const auto& known = recording_.metricUris;
            if (std::find(known.begin(), known.end(), uri) != known.end()) uris.push_back(uri);
        }
        Queue(EncodeUriList(uris));
        EndStream();
        if (SameSet(uris, recording_.streamUris)) {
            streaming_ = true;
            streamBatches_ = 0;
            streamStarted_ = MonotonicSeconds();
            log_.Write("stream_start", Fields());
        }
        log_.Write("subscribed", Fields() + ", \"uris\": " + JsonList(uris));
    }

    void Queue(const Bytes& frame)
    {
        if (outboxSent_ == outbox_.size()) outbox_.clear(), outboxSent_ = 0;
        outbox_.insert(outbox_.end(), frame.begin(), frame.end());
    }

    // A started chunk goes out whole before any answer, so that frames never interleave; then
    // the answers, then the next chunk. False when the session ended.
    bool SendSome()
    {
        for (int round = 0; round < 4; ++round) {
            const uint8_t* bytes = nullptr;
            size_t* sent = nullptr;
            size_t size = 0;
            if (chunkSent_ < chunkBytes_) {
                bytes = chunkData_, sent = &chunkSent_, size = chunkBytes_;
            } else if (outboxSent_ < outbox_.size()) {
                bytes = outbox_.data(), sent = &outboxSent_, size = outbox_.size();
            } else if (StreamHasMore()) {
                NextChunk();
                continue;
            } else {
                return true;
            }
            const ssize_t n = send(fd_, bytes + *sent, size - *sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
            if (n <= 0) return End("socket error");
            *sent += size_t(n);
            if (streaming_ && !HasBytesToSend()) {
                EndStream();
                return End("samples sent");
            }
        }
        return true;
    }

    void NextChunk()
    {
        size_t count = chunk_.BatchesPerChunk();
        if (options_.batches != 0)
            count = size_t(std::min<uint64_t>(count, options_.batches - streamBatches_));
        chunkData_ = chunk_.Fill(streamBatches_, count);
        chunkBytes_ = count * chunk_.BatchBytes();
        chunkSent_ = 0;
        streamBatches_ += count;
    }

    bool End(const std::string& reason)
    {
        ended_ = reason;
        return false;
    }

    const int fd_;
    const int number_;
    const Recording& recording_;
    const Options& options_;
    EventLog& log_;
    const double deadline_;
    BatchChunk chunk_;
    Bytes inbox_;
    Bytes outbox_;
    size_t outboxSent_ = 0;
    const uint8_t* chunkData_ = nullptr;
    size_t chunkBytes_ = 0;
    size_t chunkSent_ = 0;
    bool streaming_ = false;
    uint64_t streamBatches_ = 0;
    double streamStarted_ = 0;
    std::string ended_;
};

// FIN after everything sent, so that the client reads it all before the end.
void CloseGracefully(int fd)
{
    shutdown(fd, SHUT_WR);
    const double end = MonotonicSeconds() + 1.0;
    uint8_t buffer[64 << 10];
    for (double now = MonotonicSeconds(); now < end; now = MonotonicSeconds()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int((end - now) * 1000) + 1) <= 0) break;
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
}

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) Fail("missing value of " + name);
        const char* value = argv[++i];
        if (name == "--record-from")
            o.recordFrom = std::atoi(value);
        else if (name == "--batches")
            o.batches = std::strtoull(value, nullptr, 10);
        else if (name == "--connections")
            o.connections = std::atoi(value);
        else if (name == "--time-limit")
            o.timeLimit = std::atof(value);
        else if (name == "--log")
            o.logPath = value;
        else
            Fail("unknown option " + name);
    }
    if (o.recordFrom <= 0) Fail("give the port of the server to record with --record-from");
    return o;
}

UniqueFd Listen(int& port)
{
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd.Get() < 0 || bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fd.Get(), 8) != 0 ||
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
        Fail("cannot listen on 127.0.0.1");
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    const double deadline = MonotonicSeconds() + options.timeLimit;
    EventLog log(options.logPath);
    const Recording recording = Record(options.recordFrom);
    int port = 0;
    const UniqueFd listener = Listen(port);
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    log.Write("listening", ", \"port\": " + std::to_string(port) + ", \"samples_per_batch\": " +
                               std::to_string(recording.SamplesPerBatch()) +
                               ", \"batch_bytes\": " + std::to_string(recording.batch.size()));

    std::string reason = "connections served";
    for (int number = 1; options.connections == 0 || number <= options.connections;) {
        const double now = MonotonicSeconds();
        if (now >= deadline) {
            reason = "time limit";
            break;
        }
        pollfd p{listener.Get(), POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const UniqueFd client(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.Get() < 0) continue;
        log.Write("accepted", ", \"session\": " + std::to_string(number));
        Session session(client.Get(), number, recording, options, log, deadline);
        const std::string ended = session.Run();
        session.EndStream();
        CloseGracefully(client.Get());
        log.Write("closed",
                  ", \"session\": " + std::to_string(number) + ", \"reason\": \"" + ended + "\"");
        ++number;
    }
    log.Write("exit", ", \"reason\": \"" + reason + "\"");
    return 0;
}

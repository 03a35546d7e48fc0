/*
 * Decodes received messages field by field, where each field is a u32 size prefix followed by its
 * bytes. The typed readers compare the prefix with the size they expect before they consume
 * anything. Advance writes each new position back into the message header, so the position
 * outlives the reader. Counts are bounded by ReadCount, texts are cut to kMaxPeerTextBytes, and
 * metric records are copied out of fixed-size wire structs through bounded text reads. Every
 * failed check ends in Fail, which throws InvalidBufferFormat.
 */
#include "server/MessageReader.h"

#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/WireBytes.h"
#include "ServerAPI/WireSampleList.h"
#include "config/Utf8.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace {

// The bytes of a list's fields that a count must leave room for, per element.
constexpr size_t kU32FieldBytes = kFieldSizeBytes + 4;
constexpr size_t kU64FieldBytes = kFieldSizeBytes + 8;
// A record costs at least its own field plus the field of its set count, since its set list may be
// empty.
constexpr size_t kRecordFieldBytes = kFieldSizeBytes + sizeof(WireMetricRecord) + kU32FieldBytes;
// The smallest id-name pair is an id field followed by an empty text field.
constexpr size_t kIdNameBytes = kU32FieldBytes + kFieldSizeBytes;

// A record's text array: UTF-8 up to the first NUL, never past the array's end.
std::wstring RecordText(const uint8_t* p, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && p[n] != 0) ++n;
    return Utf8::ToWide(std::string_view(reinterpret_cast<const char*>(p), n));
}

MetricInfo MetricFromRecord(const uint8_t* r)
{
    using R = WireMetricRecord;
    MetricInfo m;
    m.uri = RecordText(r + offsetof(R, uri), sizeof R::uri);
    m.name = RecordText(r + offsetof(R, name), sizeof R::name);
    m.units = RecordText(r + offsetof(R, units), sizeof R::units);
    m.group = RecordText(r + offsetof(R, group), sizeof R::group);
    if (m.group.empty()) m.group = L"Main";
    // Only bit 0 of publicFlags decides whether the metric is public.
    m.isPublic = (Wire::LoadU32(r + offsetof(R, publicFlags)) & 1u) != 0;
    m.receiving = true;
    m.thirdFlag = false;
    m.value1 = Wire::LoadU32(r + offsetof(R, value1));
    m.value2 = Wire::LoadU32(r + offsetof(R, value2));
    return m;
}

}  // namespace

void MessageReader::Fail()
{
    throw InvalidBufferFormat();
}

MessageReader::MessageReader(std::vector<uint8_t>& message) : message_(message)
{
    if (message.size() < kMessageHeaderBytes) Fail();
    payloadSize_ = message.size() - kMessageHeaderBytes;
    pos_ = Wire::LoadU32(message.data() + kMessageLengthOffset);
    // The stored position is checked only here; every read after this checks against Remaining().
    if (pos_ > payloadSize_) Fail();
}

uint32_t MessageReader::Code() const
{
    return Wire::LoadU32(message_.data() + kMessageCodeOffset);
}

void MessageReader::Advance(size_t bytes)
{
    pos_ += bytes;
    // The position is written back into the header word, so a later reader of the same message
    // resumes here instead of reading it again.
    Wire::StoreU32(message_.data() + kMessageLengthOffset, static_cast<uint32_t>(pos_));
}

uint32_t MessageReader::PeekSize() const
{
    // When only the prefix or less is left, 0 is returned instead of failing, so 0 can mean either
    // an empty next field or no field at all.
    if (Remaining() <= kFieldSizeBytes) return 0;
    return Wire::LoadU32(Payload() + pos_);
}

const uint8_t* MessageReader::ReadField(uint32_t& size)
{
    if (Remaining() < kFieldSizeBytes) Fail();
    size = Wire::LoadU32(Payload() + pos_);
    // Remaining() is known to be at least the prefix size here, so the subtraction can't wrap.
    // Comparing this way also avoids adding a size sent by the peer to pos_.
    if (Remaining() - kFieldSizeBytes < size) Fail();
    const uint8_t* bytes = Payload() + pos_ + kFieldSizeBytes;
    Advance(kFieldSizeBytes + size);
    return bytes;
}

const uint8_t* MessageReader::Take(size_t expected)
{
    uint32_t size = 0;
    // Check the prefix before consuming, so a misfit leaves the position where it was.
    if (Remaining() < kFieldSizeBytes || Wire::LoadU32(Payload() + pos_) != expected) Fail();
    return ReadField(size);
}

void MessageReader::ReadBlob(void* destination, size_t expectedSize)
{
    const uint8_t* bytes = Take(expectedSize);
    if (expectedSize != 0) std::memcpy(destination, bytes, expectedSize);
}

uint32_t MessageReader::ReadU32()
{
    return Wire::LoadU32(Take(4));
}

uint64_t MessageReader::ReadU64()
{
    return Wire::LoadU64(Take(8));
}

double MessageReader::ReadF64()
{
    return Wire::LoadF64(Take(8));
}

bool MessageReader::ReadFlag()
{
    return *Take(1) != 0;
}

void MessageReader::ReadString(std::string& out)
{
    uint32_t size = 0;
    const auto* bytes = reinterpret_cast<const char*>(ReadField(size));
    out = Utf8::Shorten(std::string_view(bytes, size), kMaxPeerTextBytes);
}

void MessageReader::ReadWideString(std::wstring& out)
{
    uint32_t size = 0;
    const auto* bytes = reinterpret_cast<const char*>(ReadField(size));
    out.clear();
    // A character that would cross the limit ends the text as a truncated one does; the room of
    // the ellipsis in UTF-8 is kept, as Utf8::Shorten keeps it.
    const bool shortened = size > kMaxPeerTextBytes;
    const size_t end = shortened ? kMaxPeerTextBytes - Utf8::kEllipsis.size() : size;
    std::mbstate_t state{};
    size_t i = 0;
    while (i < end) {
        wchar_t wc = 0;
        const size_t n = std::mbrtowc(&wc, bytes + i, end - i, &state);
        // 0: a NUL ends the text; -1 invalid, -2 truncated: the text is what came before.
        if (n == 0 || n == static_cast<size_t>(-1)) return;
        if (n == static_cast<size_t>(-2)) break;
        out.push_back(wc);
        i += n;
    }
    if (shortened) out.push_back(L'\u2026');
}

void MessageReader::ReadUtf8String(std::wstring& out)
{
    uint32_t size = 0;
    const auto* bytes = reinterpret_cast<const char*>(ReadField(size));
    out = Utf8::ToWideShortened(std::string_view(bytes, size), kMaxPeerTextBytes);
}

uint32_t MessageReader::ReadCount(size_t minElementBytes)
{
    const uint32_t count = ReadU32();
    // Dividing instead of multiplying keeps a huge count from overflowing. For example, with 100
    // bytes left and 8 bytes per element, any count of 13 or more fails.
    if (count > Remaining() / minElementBytes) Fail();
    return count;
}

void MessageReader::ReadRecordList(std::vector<MetricInfo>& out)
{
    const uint32_t count = ReadCount(kRecordFieldBytes);
    out.reserve(out.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        // Take requires the field to be exactly sizeof(WireMetricRecord) bytes, so a peer that
        // sends records of a different layout fails here.
        MetricInfo m = MetricFromRecord(Take(sizeof(WireMetricRecord)));
        const uint32_t sets = ReadCount(kU32FieldBytes);
        m.metricSets.reserve(sets);
        for (uint32_t s = 0; s < sets; ++s) m.metricSets.push_back(ReadU32());
        out.push_back(std::move(m));
    }
}

void MessageReader::ReadIdNameList(std::vector<StateOverride>& out)
{
    const uint32_t count = ReadCount(kIdNameBytes);
    out.reserve(out.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        StateOverride o;
        o.id = static_cast<int32_t>(ReadU32());
        ReadWideString(o.name);
        out.push_back(std::move(o));
    }
}

void MessageReader::ReadU64List(std::vector<uint64_t>& out)
{
    const uint32_t count = ReadCount(kU64FieldBytes);
    out.reserve(out.size() + count);
    for (uint32_t i = 0; i < count; ++i) out.push_back(ReadU64());
}

WireSampleList MessageReader::ReadSampleList()
{
    // The list is built over every remaining byte, reports how many bytes it actually spans, and
    // only those bytes are consumed.
    const WireSampleList list(message_.data() + kMessageHeaderBytes + pos_, Remaining());
    Advance(list.Bytes());
    return list;
}

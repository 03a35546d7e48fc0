/*
 * Reads one server message by its code and passes what it holds to the client: list payloads are
 * first read whole into vectors and then handed over in a single call, while single values go
 * straight on. Each list count is read against the least bytes one element can take, so that a
 * count beyond the rest of the payload is refused before a vector of that length is made. Consume
 * returns true on every path, including dropped codes.
 */
#include "server/ClientCommandDecoder.h"

#include "server/MessageReader.h"

#include <algorithm>

namespace {

// Least bytes of a list element, so that no count promises more than the payload holds.
constexpr size_t kU32Field = kFieldSizeBytes + 4;
// A set entry is an id field followed by at least the size field of its name.
constexpr size_t kSetBytes = kU32Field + kFieldSizeBytes;
// An application is id and pid fields followed by the size fields of its name and category
// strings.
constexpr size_t kApplicationBytes = 2 * kU32Field + 2 * kFieldSizeBytes;
constexpr size_t kSystemInfoBytes = 2 * kFieldSizeBytes;

void DecodeMetricList(MessageReader& reader, IClient& client)
{
    std::vector<MetricInfo> metrics;
    // The metric list comes first and the set list after it; the fields are read strictly in this
    // order.
    reader.ReadRecordList(metrics);
    std::map<uint32_t, std::string> sets;
    const uint32_t count = reader.ReadCount(kSetBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = reader.ReadU32();
        std::string name;
        reader.ReadString(name);
        sets.emplace(id, std::move(name));  // the first name given for an id wins
    }
    client.OnMetricList(metrics, sets);
}

void DecodeSubscriptions(MessageReader& reader, IClient& client)
{
    // Each URI takes at least its size field, so kFieldSizeBytes bounds the count.
    std::vector<std::wstring> uris(reader.ReadCount(kFieldSizeBytes));
    for (std::wstring& uri : uris) reader.ReadWideString(uri);
    client.OnSubscribedMetrics(uris);
}

void DecodeApplications(MessageReader& reader, IClient& client)
{
    std::vector<ApplicationInfo> apps(reader.ReadCount(kApplicationBytes));
    std::vector<std::wstring> categories;
    std::wstring category;
    for (ApplicationInfo& app : apps) {
        app.id = reader.ReadU32();
        app.pid = reader.ReadU32();
        reader.ReadUtf8String(app.name);
        reader.ReadUtf8String(category);
        // Categories are numbered in order of first appearance: applications with categories A, B,
        // A get indices 0, 1, 0 and the list A, B. The search is linear for each application.
        auto it = std::find(categories.begin(), categories.end(), category);
        if (it == categories.end()) it = categories.insert(categories.end(), category);
        app.categoryIndex = static_cast<uint32_t>(it - categories.begin());
    }
    client.OnApplications(apps, categories);
}

void DecodeSystemInfo(MessageReader& reader, IClient& client)
{
    std::vector<SystemInfoEntry> entries(reader.ReadCount(kSystemInfoBytes));
    for (SystemInfoEntry& e : entries) {
        reader.ReadWideString(e.name);
        reader.ReadWideString(e.value);
    }
    client.OnSystemInfo(entries);
}

void DecodeRegion(MessageReader& reader, IClient& client)
{
    std::string name;
    reader.ReadString(name);
    // The fields lie in this order: name, begin flag, then the time in nanoseconds.
    const bool begin = reader.ReadFlag();
    const uint64_t timeNs = reader.ReadU64();
    client.OnRegion(timeNs, name, begin);
}

}  // namespace

bool ClientCommandDecoder::Consume(std::vector<uint8_t>& message)
{
    MessageReader reader(message);
    IClient& client = *client_;
    switch (reader.Code()) {
    case IRC_METRICLIST:
        DecodeMetricList(reader, client);
        break;
    case IRC_AVERAGINGINTERVAL:
        client.OnAveragingAck();
        break;
    case IRC_SUBSCRIPTIONS:
        DecodeSubscriptions(reader, client);
        break;
    case IRC_METRICVALUES:
        // The sample list goes to the client in the form ReadSampleList returns it, without
        // further decoding here.
        client.OnMetricValues(reader.ReadSampleList());
        break;
    case IRC_STATEOVERRIDES: {
        std::vector<StateOverride> overrides;
        reader.ReadIdNameList(overrides);
        client.OnStateOverrides(overrides);
        break;
    }
    case IRC_STATEOVERRIDE:
        // The override id is read as an unsigned 32-bit field and handed on in that form.
        client.OnCurrentStateOverride(reader.ReadU32());
        break;
    case IRC_ACTIONS: {
        std::vector<uint64_t> entries;
        reader.ReadU64List(entries);
        client.OnActionStates(entries);
        break;
    }
    case IRC_APPLIST:
        DecodeApplications(reader, client);
        break;
    case IRC_APPLICATION: {
        const uint32_t id = reader.ReadU32();
        const uint32_t pid = reader.ReadU32();
        client.OnCurrentApplication(id, pid, id == NO_APPLICATION ? nullptr : serverApp_);
        break;
    }
    case IRC_SYSTEMINFO:
        DecodeSystemInfo(reader, client);
        break;
    case IRC_MESSAGE: {
        const uint32_t level = reader.ReadU32();
        std::wstring text;
        reader.ReadUtf8String(text);
        client.OnServerMessage(level, text);
        break;
    }
    case IRC_TRACEDATA:
        // A trace field of size 0 produces no OnTraceData call at all.
        if (reader.PeekSize() != 0) {
            uint32_t size = 0;
            const uint8_t* bytes = reader.ReadField(size);  // bounded by the message
            client.OnTraceData(bytes, size);
        }
        break;
    case IRC_SERVERTIME:
        client.OnServerTime(reader.ReadF64());
        break;
    case IRC_REGION:
        DecodeRegion(reader, client);
        break;
    case IRC_OUTPUTFOLDER: {
        std::string folder;
        reader.ReadString(folder);
        client.OnOutputFolder(folder);
        break;
    }
    default:
        break;  // handshake codes, client-only codes and unknown numbers are dropped
    }
    return true;
}

/*
 * Each command becomes one message: a MessageWriter is started with the command code, the
 * arguments are appended in order, and Send hands the finished message to the consumer. The
 * connection queries of IServer answer false and send nothing, so nothing is ever read back from
 * the server here.
 */
#include "server/ServerCommandEncoder.h"

#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "server/MessageWriter.h"

void ServerCommandEncoder::Send(MessageWriter& writer)
{
    // consumer_ is used without a check, so the encoder needs a non-null consumer from
    // construction on.
    consumer_->Consume(writer.Message());
}

// Shared by the commands whose whole payload is one u32 after the code.
void ServerCommandEncoder::SendU32(uint32_t code, uint32_t value)
{
    MessageWriter w;
    w.Begin(code);
    w.AppendU32(value);
    Send(w);
}

void ServerCommandEncoder::SelectApplication(uint32_t id, uint32_t pid, const wchar_t*)
{
    MessageWriter w;
    w.Begin(IRC_APPLICATION);
    w.AppendU32(id);
    w.AppendU32(pid);
    Send(w);
}

bool ServerCommandEncoder::OnApplicationList(const std::vector<ApplicationInfo>&)
{
    return false;
}

void ServerCommandEncoder::ConnectApplication(const ConnectionAddress&) {}

bool ServerCommandEncoder::GetApplicationAddress(ConnectionAddress&)
{
    return false;
}

bool ServerCommandEncoder::IsApplicationConnection()
{
    return false;
}

void ServerCommandEncoder::SetSubscriptions(const std::vector<std::wstring>& uris)
{
    MessageWriter w;
    w.Begin(IRC_SUBSCRIPTIONS);
    // A count, then each URI in order; an empty list sends just the count 0.
    w.AppendU32(static_cast<uint32_t>(uris.size()));
    for (const std::wstring& uri : uris) w << uri;
    Send(w);
}

void ServerCommandEncoder::SelectMetricSet(uint32_t id)
{
    SendU32(IRC_METRICSET, id);
}

// The client's action id indexes kActionWireIds, so the server sees the wire id: action 2 goes out
// as kActionWireIds[2].
void ServerCommandEncoder::PerformAction(uint32_t actionId)
{
    MessageWriter w;
    w.Begin(IRC_ACTIONS);
    // An unknown action still goes out, with an empty payload.
    if (actionId < kActionCount) w.AppendU32(kActionWireIds[actionId]);
    Send(w);
}

void ServerCommandEncoder::SetLogOutput(bool toStdout, bool toStderr)
{
    // Two u16 flags of 1 or 0 in one four-byte block: stdout at offset 0, stderr at offset 2.
    uint8_t block[4];
    Wire::StoreU16(block, toStdout ? 1 : 0);
    Wire::StoreU16(block + 2, toStderr ? 1 : 0);
    MessageWriter w;
    w.Begin(IRC_LOGOUTPUT);
    w.AppendBlock(block, sizeof block);
    Send(w);
}

void ServerCommandEncoder::SetAveragingInterval(uint32_t interval)
{
    // An eight-byte block: the fixed tag at offset 0, then the interval at offset 4.
    uint8_t block[8];
    Wire::StoreU32(block, kAveragingIntervalTag);
    Wire::StoreU32(block + 4, interval);
    MessageWriter w;
    w.Begin(IRC_AVERAGINGINTERVAL);
    w.AppendBlock(block, sizeof block);
    Send(w);
}

void ServerCommandEncoder::SetSamplingInterval(uint32_t interval)
{
    SendU32(IRC_SAMPLINGINTERVAL, interval);
}

void ServerCommandEncoder::SelectStateOverride(uint32_t id)
{
    SendU32(IRC_STATEOVERRIDE, id);
}

void ServerCommandEncoder::SetVoltageFile(const std::wstring& path)
{
    MessageWriter w;
    w.Begin(IRC_VOLTAGEFILE);
    // The wide path goes out encoded as UTF-8.
    w.AppendUtf8String(path);
    Send(w);
}

void ServerCommandEncoder::SetCurrentFile(const std::wstring& path)
{
    MessageWriter w;
    w.Begin(IRC_CURRENTFILE);
    w.AppendUtf8String(path);
    Send(w);
}

void ServerCommandEncoder::SetCaptureFrameCount(uint32_t count)
{
    SendU32(IRC_CAPTUREFRAMECOUNT, count);
}

void ServerCommandEncoder::EnableFineGrained(bool on)
{
    // The flag goes out as a u32 of 1 or 0.
    SendU32(IRC_FINEGRAINED, on ? 1 : 0);
}

void ServerCommandEncoder::SetStringOption(const std::string& text, uint32_t value)
{
    MessageWriter w;
    w.Begin(IRC_STRINGOPTION);
    w.AppendU32(value);
    w.AppendString(text);
    Send(w);
}

void ServerCommandEncoder::SetPlatformOption(uint32_t value)
{
    SendU32(IRC_PLATFORMOPTION, value);
}

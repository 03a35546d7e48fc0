#include "server/TraceListener.h"

#include "Utils/Environment.h"
#include "config/MessageCatalogue.h"
#include "config/TerminalText.h"
#include "config/Utf8.h"
#include "server/OutputNames.h"
#include "server/ServerAPI.h"

#include <cstdio>

namespace {

constexpr int kCaptureFrameAction = 2;
// Ends every capture file: u32 0, then u32 0xF0000000, little-endian.
constexpr unsigned char kEndMark[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0};

}  // namespace

TraceListener::TraceListener(ServerAPI& server) : server_(server), folder_(OS_UTILS::GetDataDir())
{
    serverSubscription_ = server_.AddServerListener(this);
    server_.SetTraceListener(this);
}

TraceListener::~TraceListener()
{
    server_.SetTraceListener(nullptr);
    serverSubscription_.reset();
    if (file_) Abandon();
}

void TraceListener::StartCapture(const char* name)
{
    if (capturing_) return;
    capturing_ = true;
    failed_ = false;
    if (name) {
        path_ = name;
        return;
    }
    path_ = ToFileNameComponent(GetCurrentApplicationName(server_));
    OS_UTILS::MakeOutputName(path_, true, ".vexa_frame", folder_);
}

void TraceListener::OnTraceData(const void* data, uint32_t length)
{
    if (!capturing_ || length == 0 || data == nullptr) return;
    if (!file_) {
        // Blocks go to a side file that is renamed when the end mark is written, so that the
        // capture file exists only whole.
        file_.reset(std::fopen(PartialPath().c_str(), "wb"));
        if (!file_) return Fail(g_strOrv.tracelistener.file_open_fail->GetValue());
    }
    if (std::fwrite(data, length, 1, file_.get()) != 1)
        Fail(g_strOrv.tracelistener.write_data_fail->GetValue());
}

void TraceListener::StopCapture()
{
    if (!file_) {
        capturing_ = false;
        path_.clear();
        return;
    }
    OnTraceData(kEndMark, sizeof kEndMark);
    if (!file_) {
        failed_ = false;  // the end mark failed and was reported; the capture has ended anyway
        return;
    }
    const bool closed = std::fclose(file_.release()) == 0;
    if (!closed || std::rename(PartialPath().c_str(), path_.c_str()) != 0) {
        std::remove(PartialPath().c_str());
        Fail(g_strOrv.tracelistener.write_data_fail->GetValue());
        failed_ = false;
        return;
    }
    // The full path follows the line feed: the console client's script opens it from there.
    const std::wstring message =
        g_strOrv.desktop.capture_frame->GetValue() + L"\n" + Utf8::ToWide(path_);
    capturing_ = false;
    path_.clear();
    server_.PostMessage(message, MessageLevel::kCaptureFinished);
}

void TraceListener::OnActionsChanged()
{
    const bool active = server_.IsActionActive(kCaptureFrameAction);
    if (!active) failed_ = false;
    if (active && !capturing_ && !failed_)
        StartCapture(nullptr);
    else if (!active && capturing_)
        StopCapture();
}

// Ends a capture that lost its file: later blocks of the same capture_frame action are dropped
// rather than written into a new file that misses the earlier ones.
void TraceListener::Abandon()
{
    if (file_) {
        file_.reset();
        std::remove(PartialPath().c_str());
    }
    capturing_ = false;
    failed_ = true;
    path_.clear();
}

void TraceListener::Fail(const std::wstring& text)
{
    Abandon();
    if (logger_) {
        logger_->Log(text, MessageLevel::kError);
        return;
    }
    const std::string line = EscapeLinesToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

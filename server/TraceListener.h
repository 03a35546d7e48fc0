#pragma once
// Writes the trace blocks of a frame capture into one capture file and announces it when done.
#include "ServerAPI/IMessageLogger.h"
#include "ServerAPI/ServerInterfaces.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class ServerAPI;

class TraceListener : public ITraceListener, public IServerListener {
public:
    explicit TraceListener(ServerAPI& server);
    ~TraceListener() override;
    TraceListener(const TraceListener&) = delete;
    TraceListener& operator=(const TraceListener&) = delete;

    bool IsCapturing() const { return capturing_; }
    // With a name, that path is used unchanged; without, one is generated in the folder from the
    // current application's name.
    void StartCapture(const char* name);
    // Appends the end mark, closes the file and posts the level-5 message with its path.
    void StopCapture();

    const std::string& GetFolder() const { return folder_; }
    void SetFolder(const std::string& folder) { folder_ = folder; }

    // Where a capture whose file can't be opened or written is reported, as the catalogue's
    // error text; without a logger, on standard error. Such a capture ends and its partial file
    // goes, and the program runs on: a server may start a capture unasked, so its failure must
    // never end the program. Null: standard error again.
    void SetMessageLogger(IMessageLogger* logger) { logger_ = logger; }

    void OnTraceData(const void* data, uint32_t length) override;
    void OnActionsChanged() override;

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    void Abandon();
    // Abandons the capture and reports the text.
    void Fail(const std::wstring& text);
    std::string PartialPath() const { return path_ + ".part"; }

    ServerAPI& server_;
    std::unique_ptr<FILE, FileCloser> file_;
    bool capturing_ = false;
    bool failed_ = false;  // the running capture_frame action lost its file; wait for its end
    std::string path_;
    std::string folder_;
    IMessageLogger* logger_ = nullptr;
    std::unique_ptr<Subscription> serverSubscription_;
};

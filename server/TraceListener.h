#pragma once
// Writes the trace blocks of a frame capture into one capture file and announces it when done.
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
    // Appends the end mark, closes the file and posts the level-5 message with its path. Throws
    // the catalogue exception when the file can't be completed.
    void StopCapture();

    const std::string& GetFolder() const { return folder_; }
    void SetFolder(const std::string& folder) { folder_ = folder; }

    // Throws the catalogue exception when the file can't be opened or written; the capture ends.
    void OnTraceData(const void* data, uint32_t length) override;
    void OnActionsChanged() override;

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    void Abandon();
    std::string PartialPath() const { return path_ + ".part"; }

    ServerAPI& server_;
    std::unique_ptr<FILE, FileCloser> file_;
    bool capturing_ = false;
    bool failed_ = false;  // the running capture_frame action lost its file; wait for its end
    std::string path_;
    std::string folder_;
    std::unique_ptr<Subscription> serverSubscription_;
};

#include "server/TraceListener.h"

#include "config/OrvException.h"
#include "server/ServerAPI.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class MessageRecorder : public IServerListener {
public:
    void OnMessage(const std::wstring& text, int level) override
    {
        messages.push_back(std::to_wstring(level) + L" " + text);
    }
    std::vector<std::wstring> messages;
};

constexpr uint64_t kCaptureFrameWireId = 0;
constexpr uint64_t kAvailable = 1, kActive = 2;

class TraceListenerTest : public testing::Test {
protected:
    void Attach(const std::wstring& applicationName)
    {
        server.SetServer(&connection);
        server.OnApplications({ApplicationInfo{7, 70, applicationName, "", 0, nullptr}}, {});
        server.OnCurrentApplication(7, 70, &app);
    }
    void CaptureFrameAction(uint64_t flags)
    {
        server.OnActionStates({(flags << 32) | kCaptureFrameWireId});
    }
    void Block(const std::string& bytes)
    {
        server.OnTraceData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    TempDir dir;
    FakeServer connection;
    FakeServerApp app;
    ServerAPI server{0xFFFFFFFF};
    MessageRecorder recorder;
    std::unique_ptr<Subscription> listening = server.AddServerListener(&recorder);
    TraceListener trace{server};
};

const std::string kEndMark("\x00\x00\x00\x00\x00\x00\x00\xF0", 8);

}  // namespace

TEST_F(TraceListenerTest, BlocksThenEndMarkAndTheFullPathAnnounced)
{
    const std::string path = dir.File("capture.bin");
    trace.StartCapture(path.c_str());
    Block("\x41\x42");
    Block("");
    Block("\x43\x44\x45");
    EXPECT_FALSE(std::filesystem::exists(path));  // the file exists only whole
    trace.StopCapture();
    EXPECT_FALSE(trace.IsCapturing());
    EXPECT_EQ(ReadFileBytes(path), "ABCDE" + kEndMark);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0],
              L"5 Frame capture file is created.\n" + std::wstring(path.begin(), path.end()));
}

TEST_F(TraceListenerTest, GeneratedNameFromTheApplicationInTheDataFolder)
{
    ScopedEnv frameName("VEXA_FRAME_NAME", "run7");
    struct Case {
        std::wstring application;
        const char* file;
    };
    const Case cases[] = {{L"a:b?c", "a_b_crun7.vexa_frame"},
                          {L"../x", ".._xrun7.vexa_frame"},
                          {L"..", "__run7.vexa_frame"},
                          {L"d\\e/f", "d_e_frun7.vexa_frame"},
                          {std::wstring(L"n\0ul", 4), "n_ulrun7.vexa_frame"},
                          {L"\x1b[2J\r\x7f", "_[2J__run7.vexa_frame"}};
    const std::string folder = std::string(std::getenv("HOME")) + "/VEXA/";
    for (const Case& c : cases) {
        FakeServer connection;
        FakeServerApp app;
        ServerAPI server(0xFFFFFFFF);
        TraceListener trace(server);
        server.SetServer(&connection);
        server.OnApplications({ApplicationInfo{7, 70, c.application, "", 0, nullptr}}, {});
        server.OnCurrentApplication(7, 70, &app);
        trace.StartCapture(nullptr);
        server.OnTraceData("x", 1);
        trace.StopCapture();
        EXPECT_EQ(ReadFileBytes(folder + c.file), "x" + kEndMark) << c.file;
        std::filesystem::remove(folder + c.file);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The path once ended at the NUL, and a capture replaced the desktop program's settings file.
TEST_F(TraceListenerTest, AnApplicationNameWithANulNeverNamesAnotherFile)
{
    ScopedEnv frameName("VEXA_FRAME_NAME", nullptr);
    const std::string folder = trace.GetFolder();
    const std::string settings = folder + ".VexaOrvella.cfg";
    WriteFileBytes(settings, "settings");
    Attach(std::wstring(L".VexaOrvella.cfg\0", 17));
    trace.StartCapture(nullptr);
    Block("x");
    trace.StopCapture();
    EXPECT_EQ(ReadFileBytes(settings), "settings");
    std::vector<std::string> created;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".VexaOrvella.cfg") created.push_back(name);
    }
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rfind(".VexaOrvella.cfg_", 0), 0u) << created[0];
    EXPECT_EQ(ReadFileBytes(folder + created[0]), "x" + kEndMark);
    std::filesystem::remove(folder + created[0]);
    std::filesystem::remove(settings);
}

TEST_F(TraceListenerTest, CaptureWithoutBlocksLeavesNoFileAndNoMessage)
{
    const std::string path = dir.File("none.bin");
    trace.StartCapture(path.c_str());
    trace.StartCapture(dir.File("other.bin").c_str());  // a running capture keeps its path
    trace.StopCapture();
    EXPECT_FALSE(trace.IsCapturing());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(TraceListenerTest, CaptureFrameActionStartsAndStopsTheCapture)
{
    ScopedEnv frameName("VEXA_FRAME_NAME", "_action");
    Attach(L"Game");
    CaptureFrameAction(kAvailable | kActive);
    EXPECT_TRUE(trace.IsCapturing());
    Block("\x01\x02");
    CaptureFrameAction(kAvailable | kActive);  // still active: nothing changes
    Block("\x03");
    CaptureFrameAction(kAvailable);
    EXPECT_FALSE(trace.IsCapturing());
    const std::string path = trace.GetFolder() + "Game_action.vexa_frame";
    EXPECT_EQ(ReadFileBytes(path), "\x01\x02\x03" + kEndMark);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0],
              L"5 Frame capture file is created.\n" + std::wstring(path.begin(), path.end()));
    std::filesystem::remove(path);
}

TEST_F(TraceListenerTest, UnopenableFileEndsTheCaptureUntilTheActionEnds)
{
    Attach(L"Game");
    const std::string path = dir.File("missing/x.bin");
    trace.StartCapture(path.c_str());  // as a script names its capture before the action
    CaptureFrameAction(kAvailable | kActive);
    try {
        Block("\x01");
        FAIL() << "no exception";
    } catch (const OrvExceptionBase& e) {
        EXPECT_STREQ(e.what(), "g_strOrv.tracelistener.file_open_fail");
        EXPECT_STREQ(e.GetText(),
                     L"Failed to open capture file for writing. Contact the Vexa support team.");
    }
    EXPECT_FALSE(trace.IsCapturing());
    CaptureFrameAction(kAvailable | kActive);  // the same action: no new capture missing blocks
    EXPECT_FALSE(trace.IsCapturing());
    Block("\x02");
    CaptureFrameAction(kAvailable);
    EXPECT_TRUE(recorder.messages.empty());
    CaptureFrameAction(kAvailable | kActive);  // a new action captures again
    EXPECT_TRUE(trace.IsCapturing());
    trace.StopCapture();
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(TraceListenerTest, FailedWriteEndsTheCaptureAndRemovesThePartialFile)
{
    const std::string path = dir.File("big.bin");
    trace.StartCapture(path.c_str());
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(64 * 1024, 'x');  // beyond the stream's buffer: written at once
    try {
        Block(big);
        ADD_FAILURE() << "no exception";
    } catch (const OrvExceptionBase& e) {
        EXPECT_STREQ(e.what(), "g_strOrv.tracelistener.write_data_fail");
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(trace.IsCapturing());
    trace.StopCapture();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_TRUE(recorder.messages.empty());
}

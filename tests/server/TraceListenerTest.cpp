/*
 * Drives TraceListener through a ServerAPI the way a connected server does. Attach makes one
 * application current, CaptureFrameAction sends an action-state word with the flags in its high 32
 * bits, and Block hands trace bytes to the server object, which passes them on to the listener.
 * The tests check that the capture file appears only when the capture ends and then holds the
 * blocks followed by the end mark. They also check that names generated from the application are
 * sanitized and kept short. Open, write and close failures go to the message logger, end the
 * capture, and still let the next action start a new one.
 */
#include "server/TraceListener.h"

#include "server/ServerAPI.h"
#include "tests/support/FakeServerApp.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Stores each OnMessage as the level, a space and the text, so a test can compare a whole
// announcement such as the level-5 file-created message.
class MessageRecorder : public IServerListener {
public:
    void OnMessage(const std::wstring& text, int level) override
    {
        messages.push_back(std::to_wstring(level) + L" " + text);
    }
    std::vector<std::wstring> messages;
};

// The action id occupies the low 32 bits of an action-state word; kAvailable and kActive are flag
// bits meant for its high 32 bits.
constexpr uint64_t kCaptureFrameWireId = 0;
constexpr uint64_t kAvailable = 1, kActive = 2;

class TraceListenerTest : public testing::Test {
protected:
    // Failures go to the RecordingLogger so tests can Take them; the last test shows they go to
    // standard error when no logger is set.
    TraceListenerTest() { trace.SetMessageLogger(&failures); }
    void Attach(const std::wstring& applicationName)
    {
        // Connects the fake server, announces one application with ids 7 and 70, and makes it
        // current, so generated file names are built from applicationName.
        server.SetServer(&connection);
        server.OnApplications({ApplicationInfo{7, 70, applicationName, "", 0, nullptr}}, {});
        server.OnCurrentApplication(7, 70, &app);
    }
    void CaptureFrameAction(uint64_t flags)
    {
        // Packs the flags above the id; for example kAvailable | kActive gives 3 << 32 with id 0
        // below it.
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
    // Members are built in declaration order, so recorder and server already exist here; in
    // reverse order this subscription is destroyed before both of them.
    std::unique_ptr<Subscription> listening = server.AddServerListener(&recorder);
    RecordingLogger failures;
    // Declared last, so it is built after server and failures and destroyed first.
    TraceListener trace{server};
};

const std::string kEndMark("\x00\x00\x00\x00\x00\x00\x00\xF0", 8);
const std::string kOpenFailure =
    "3:Failed to open capture file for writing. Contact the Vexa support team.";
const std::string kWriteFailure =
    "3:Failed to write captured graphics data. Contact the Vexa support team.";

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
    // The blocks arrive in order, the empty block adds nothing, and the end mark follows them.
    EXPECT_EQ(ReadFileBytes(path), "ABCDE" + kEndMark);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0],
              L"5 Frame capture file is created.\n" + std::wstring(path.begin(), path.end()));
}

TEST_F(TraceListenerTest, GeneratedNameFromTheApplicationInTheDataFolder)
{
    // The value of this variable is appended to the sanitized application name, before the
    // extension, as every expected name below shows.
    ScopedEnv frameName("VEXA_FRAME_NAME", "run7");
    struct Case {
        std::wstring application;
        const char* file;
    };
    // Colons, question marks, slashes, backslashes, a NUL and control characters each become an
    // underscore; "../x" keeps its dots, and ".." on its own turns into two underscores.
    const Case cases[] = {{L"a:b?c", "a_b_crun7.vexa_frame"},
                          {L"../x", ".._xrun7.vexa_frame"},
                          {L"..", "__run7.vexa_frame"},
                          {L"d\\e/f", "d_e_frun7.vexa_frame"},
                          {std::wstring(L"n\0ul", 4), "n_ulrun7.vexa_frame"},
                          {L"\x1b[2J\r\x7f", "_[2J__run7.vexa_frame"}};
    // With a null path, files go to a fixed folder under HOME; the loop expects that folder to be
    // empty once every case has removed its file.
    const std::string folder = std::string(std::getenv("HOME")) + "/VEXA/";
    for (const Case& c : cases) {
        // Each case builds its own server and listener, so no capture state carries over from the
        // previous application.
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
    // GetFolder is the folder that generated names use, so the settings file is placed right
    // beside where the capture will go.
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
    // The generated name starts with the application name plus an underscore where the NUL was, so
    // it can never equal the settings file's name.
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
    // No block arrived, so neither path received a file and nothing was announced.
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
    // Dropping kActive while the action is still available ends the capture and writes the file.
    CaptureFrameAction(kAvailable);
    EXPECT_FALSE(trace.IsCapturing());
    // The generated name is the application name, then the frame-name variable's value, then the
    // extension.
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
    Block("\x01");  // reported, never thrown: a server may start a capture unasked
    // The open is attempted only at the first block, when the file is made, and the failure goes
    // through the logger.
    EXPECT_EQ(failures.Take(), kOpenFailure);
    EXPECT_FALSE(trace.IsCapturing());
    CaptureFrameAction(kAvailable | kActive);  // the same action: no new capture missing blocks
    EXPECT_FALSE(trace.IsCapturing());
    Block("\x02");
    CaptureFrameAction(kAvailable);
    // Nothing is announced, because no file was made.
    EXPECT_TRUE(recorder.messages.empty());
    CaptureFrameAction(kAvailable | kActive);  // a new action captures again
    EXPECT_TRUE(trace.IsCapturing());
    trace.StopCapture();
    EXPECT_TRUE(recorder.messages.empty());
    // Take already emptied the log, so this shows no further failure was reported.
    EXPECT_TRUE(failures.lines.empty());
}

TEST_F(TraceListenerTest, UnwritableFolderReportsOncePerActionAndTheNextActionCaptures)
{
    // The server starts and ends the captures; the folder is gone, a file in its place, once
    // the first capture's name is made (permissions would not stop a test run as root).
    const std::string folder = dir.File("captures");
    trace.SetFolder(folder);
    ScopedEnv frameName("VEXA_FRAME_NAME", "_run");
    Attach(L"Game");
    CaptureFrameAction(kAvailable | kActive);
    std::filesystem::remove(folder);
    WriteFileBytes(folder, "not a folder");
    Block("\x01");
    Block("\x02");
    CaptureFrameAction(kAvailable);
    // The action had two blocks but reported only one open failure.
    EXPECT_EQ(failures.Take(), kOpenFailure);
    EXPECT_TRUE(recorder.messages.empty());
    std::filesystem::remove(folder);
    CaptureFrameAction(kAvailable | kActive);
    Block("\x03");
    CaptureFrameAction(kAvailable);
    // With the blocking file removed, the next action recreates the folder and writes its capture
    // there.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"Game_run.vexa_frame"});
    EXPECT_EQ(ReadFileBytes(folder + "/Game_run.vexa_frame"), "\x03" + kEndMark);
    EXPECT_TRUE(failures.lines.empty());
}

// The application's part of a generated name is cut to 218 bytes at a character boundary, and
// bidirectional controls are dropped: with the time stamp and the extension the name stays
// within the file system's 255 bytes, so that a long application name still gets its capture.
TEST_F(TraceListenerTest, LongApplicationNamesAndBidiControlsMakeAFileThatFits)
{
    TempDir folder;
    trace.SetFolder(folder.Path());
    ScopedEnv frameName("VEXA_FRAME_NAME", nullptr);
    struct Case {
        std::wstring application;
        std::string prefix;  // of the generated file name, before the time stamp
    };
    const std::wstring e = L"\u00e9";  // two bytes in UTF-8
    const Case cases[] = {
        {std::wstring(300, L'a'), std::string(218, 'a')},
        {std::wstring(217, L'a') + e + L"zz", std::string(217, 'a')},
        {std::wstring(300, L'\u4e2d'),
         [] {
             std::string s;
             for (int i = 0; i < 72; ++i) s += "\xe4\xb8\xad";  // 216 of the 218 bytes
             return s;
         }()},
        {L"Game\u202Eexe.\u202C\u2066", "Gameexe."},
    };
    for (const Case& c : cases) {
        Attach(c.application);
        CaptureFrameAction(kAvailable | kActive);
        Block("x");
        CaptureFrameAction(kAvailable);
        const std::vector<std::string> files = ListFolder(folder.Path());
        ASSERT_EQ(files.size(), 1u) << c.prefix;
        // The longest prefix, 218 bytes, plus the 21-byte stamp and the 11-byte extension gives
        // exactly 250.
        EXPECT_LE(files[0].size(), 250u);
        EXPECT_EQ(files[0].substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(files[0].size(), c.prefix.size() + 21 + 11) << files[0];  // stamp, extension
        EXPECT_EQ(ReadFileBytes(folder.File(files[0])), "x" + kEndMark);
        std::filesystem::remove(folder.File(files[0]));
        // Disconnects the server so the next case can attach its own application.
        server.SetServer(nullptr);
    }
    EXPECT_TRUE(failures.lines.empty()) << failures.Take();
}

TEST_F(TraceListenerTest, FailedWriteEndsTheCaptureAndRemovesThePartialFile)
{
    const std::string path = dir.File("big.bin");
    trace.StartCapture(path.c_str());
    {
        const test::FileSizeLimit full(1024);
        ASSERT_TRUE(full.Ok());
        Block(std::string(64 * 1024, 'x'));  // beyond the stream's buffer: written at once
    }
    // The write failure ends the capture and removes the partial file, which leaves the folder
    // empty.
    EXPECT_EQ(failures.Take(), kWriteFailure);
    EXPECT_FALSE(trace.IsCapturing());
    // Stopping after the failure adds no message and no further failure.
    trace.StopCapture();
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(failures.lines.empty());
}

// A small block sits in the stream's buffer: the file fills only as the end mark closes it.
TEST_F(TraceListenerTest, FailedCloseIsReportedAndTheNextCaptureStillStarts)
{
    Attach(L"Game");
    const std::string path = dir.File("small.bin");
    trace.StartCapture(path.c_str());
    CaptureFrameAction(kAvailable | kActive);
    {
        // With a 4-byte cap, the 10-byte block and the end mark cannot be flushed when the action
        // ends.
        const test::FileSizeLimit full(4);
        ASSERT_TRUE(full.Ok());
        Block("0123456789");
        CaptureFrameAction(kAvailable);
    }
    EXPECT_EQ(failures.Take(), kWriteFailure);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_TRUE(recorder.messages.empty());
    // The failed close does not prevent the next action from capturing.
    CaptureFrameAction(kAvailable | kActive);
    EXPECT_TRUE(trace.IsCapturing());
}

TEST(TraceListenerWithoutLogger, FailureGoesToStandardError)
{
    TempDir dir;
    ServerAPI server(0xFFFFFFFF);
    TraceListener trace(server);
    trace.StartCapture(dir.File("missing/x.bin").c_str());
    // Captures the standard error descriptor while the open fails.
    StdoutCapture err(STDERR_FILENO);
    // Called directly, without a server feeding it and with no logger set.
    trace.OnTraceData("x", 1);
    EXPECT_EQ(err.Text(),
              "Failed to open capture file for writing. Contact the Vexa support team.\n");
    EXPECT_FALSE(trace.IsCapturing());
}

// The connection dialog painted by the GL renderer under the binary's own Xvfb, with the
// program's sprite sheets and fonts, connected over TCP to the fake measurement server: the
// typed address and Enter connect, the application list slides open, choosing an application
// attaches it. A screenshot of each state is kept in artifacts/.
#include "app/AppResources.h"
#include "app/ConnectionDlg.h"
#include "server/ConnectionManager.h"
#include "server/SchemeHandlerTCP.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/GlScene.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/XvfbServer.h"
#include "ui/Edit.h"
#include "ui/Text.h"
#include "views/StatusBar.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 640;
constexpr float kStatusHeight = 22;
constexpr float kFrame = 1.0f / 30;
constexpr auto kPatience = std::chrono::seconds(60);  // generous: llvmpipe under ASan is slow

constexpr char kScenario[] = R"({
  "time_limit": 120,
  "applications": [
    {"id": 1, "pid": 4242, "name": "System View", "category": "System"},
    {"id": 2, "pid": 4343, "name": "Demo Game", "category": "Games"},
    {"id": 3, "pid": 4444, "name": "benchmark", "category": "Games"}
  ],
  "current_application": null
})";

void LoadArtAndFonts(UI::Context& c)
{
    c.LoadBuiltinSprites();
    LoadDesktopSheets(c);
    LoadFonts(c);
}

// The desktop program's pieces the dialog works with, in one window: the server model, the
// TCP scheme, the connection manager and the status bar under the dialog.
class ConnectionDlgScene : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.Ok()) << scene.Error();
        ASSERT_NE(fake.Port(), 0) << "the fake server did not start";
        connection.RegisterScheme(L"", &tcp);
        connection.RegisterScheme(L"tcp", &tcp);
        statusBar = StatusBar::Create(scene.Alloc(), &server, nullptr, &tcp);
        dialog = ConnectionDlg::Create(scene.Alloc(), &server, &connection, statusBar.Get());
        scene.Root().AddChild(dialog);
        scene.Root().AddChild(statusBar);
        dialog->SetOuterPosition(0, 0);
        dialog->SetOuterSize(float(kWidth), float(kHeight) - kStatusHeight);
        statusBar->SetOuterPosition(0, float(kHeight) - kStatusHeight);
        statusBar->SetOuterSize(float(kWidth), kStatusHeight);
    }
    void TearDown() override
    {
        // Out of the tree before the server model and the schemes they listen to go.
        connection.Disconnect();
        if (dialog) dialog->RemoveFromParent();
        if (statusBar) statusBar->RemoveFromParent();
        dialog.Reset();
        statusBar.Reset();
    }

    // One pass of the program's loop: the X events, the connection, the ticks, the painting.
    void Frame()
    {
        scene.Pump();
        connection.Update(kFrame);
        scene.Manager().Tick(kFrame);
        scene.Frame(0, 0, 0);
    }
    bool RunUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Frame();
        return true;
    }
    // Clicks at the middle of a row of the application list.
    bool ClickRow(unsigned row)
    {
        ConnectionDlg::ApplicationList& list = *dialog->GetApplicationList();
        const UI::Vec2 origin = list.GetOriginRelativeTo(nullptr);
        const float y = origin.y + list.RowTop(row) + list.RowHeight(row) / 2;
        return scene.Xdotool({scene.MoveTo(origin.x + 60, y), {"click", "1"}});
    }
    void Screenshot(const std::string& state)
    {
        for (int i = 0; i < 10; ++i) Frame();
        const std::string path = scene.Window().SaveScreenshot("-" + state);
        ASSERT_FALSE(path.empty()) << state;
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << state;
    }

    ScopedSetting lastAddress{TheAppConfig.connect_ui.last_server_addr, L""};
    ScopedSetting slideTime{TheAppConfig.slide_time, 0.2};
    FakeServerProcess fake{kScenario};
    test::GlScene scene{kWidth, kHeight, LoadArtAndFonts};
    ServerAPI server{0xFFFFFFFF};
    SchemeHandlerTCP tcp{server};
    ConnectionManager connection;
    UI::Handle<StatusBar> statusBar;
    UI::Handle<ConnectionDlg> dialog;
};

TEST_F(ConnectionDlgScene, TypeConnectChooseAndAttach)
{
    // Typed into the focused address edit, as a user types.
    ASSERT_EQ(scene.Manager().GetFocus(), dialog->GetAddressEdit());
    const std::wstring address = fake.Address();
    ASSERT_TRUE(
        scene.Xdotool({scene.MoveTo(20, 20),
                       {"type", "--delay", "20", std::string(address.begin(), address.end())}}));
    ASSERT_TRUE(RunUntil([&] { return dialog->GetAddressEdit()->GetText() == address; }));
    Screenshot("typed");

    ASSERT_TRUE(scene.Xdotool({{"key", "Return"}}));
    ASSERT_TRUE(RunUntil([&] {
        return dialog->GetSlide().GetState() == ConnectionSlide::kOpen &&
               dialog->GetApplicationList()->GetRowCount() > 0;
    })) << "no application list";
    EXPECT_EQ(connection.GetState(), CONNECTION_CONNECTED);
    EXPECT_TRUE(dialog->GetApplicationList()->IsVisibleInTree());
    EXPECT_EQ(dialog->GetConnectionText()->GetText(), L"Connected to: " + address);
    EXPECT_EQ(TheAppConfig.connect_ui.last_server_addr->GetValue(), address);
    // Games before System, names without regard to case.
    ConnectionDlg::ApplicationList& list = *dialog->GetApplicationList();
    ASSERT_EQ(list.GetRowCount(), 5u);
    EXPECT_EQ(list.GetCellText(0, 0), L"Games");
    EXPECT_EQ(list.GetCellText(1, 0), L"benchmark");
    EXPECT_EQ(list.GetCellText(2, 0), L"Demo Game");
    EXPECT_EQ(list.GetCellText(3, 0), L"System");
    EXPECT_EQ(list.GetCellText(4, 0), L"System View");
    Screenshot("listed");

    // The user clicks "Demo Game": the server is asked for it and reports it running.
    ASSERT_TRUE(ClickRow(2));
    ASSERT_TRUE(RunUntil([&] { return server.GetCurrentApplicationId() == 2; }))
        << "the application was not attached";
    EXPECT_TRUE(fake.WaitForLog("\"code\": 305, \"name\": \"IRC_APPLICATION\"")) << fake.Log();
    // The running application stays the current row; with the server's answer the choice is
    // settled and the other rows can be chosen again.
    EXPECT_EQ(list.GetCurrentRow(), 2u);
    EXPECT_EQ(server.GetSelectedApplicationId(), NO_APPLICATION);
    EXPECT_TRUE(list.IsRowEnabled(1));
    Screenshot("attached");

    // The return button disconnects and the list closes.
    dialog->GetReturnButton()->Click();
    ASSERT_TRUE(
        RunUntil([&] { return dialog->GetSlide().GetState() == ConnectionSlide::kClosed; }));
    EXPECT_EQ(connection.GetState(), CONNECTION_DISCONNECTED);
    EXPECT_FALSE(dialog->GetApplicationList()->IsVisible());
    Screenshot("disconnected");
}

}  // namespace

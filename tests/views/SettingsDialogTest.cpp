// The settings dialog against the headless UI kit; its adb checks run the scripted fake adb.
#include "views/SettingsDialog.h"

#include "config/Utf8.h"
#include "settings/AppConfig.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeAdbEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/UiTestContext.h"
#include "ui/ColorTable.h"
#include "ui/KeyCodes.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using test::FakeAdbEnvironment;

// The folder with the fake adb script, built from the compile-time source directory and widened
// from UTF-8.
const std::wstring kFakeAdbFolder = Utf8::ToWide(VEXA_SOURCE_DIR "/tests/support");

// The names of the written settings, in the order of the writes.
class WriteLog : public Config::IConfVarListener {
public:
    // Records the var's name and subscribes, so each later write of the var appends that name to
    // writes.
    void Watch(Config::Var* var, const char* name)
    {
        names_[var] = name;
        var->Subscribe(this);
    }
    ~WriteLog() override
    {
        // Unsubscribes every watched var; the map keys are cast back to the concrete var type to
        // call Unsubscribe.
        for (const auto& entry : names_) static_cast<Config::Var*>(entry.first)->Unsubscribe(this);
    }
    // Only subscribed vars call this, so the lookup finds a recorded name.
    void OnValueChanged(Config::IVar* var) override { writes.push_back(names_[var]); }
    void OnAttributesChanged(Config::IVar*) override {}
    void OnVarDestroyed(Config::IVar*) override {}

    std::vector<std::string> writes;

private:
    std::map<Config::IVar*, std::string> names_;
};

// Gives the dialog's settings known values and restores them afterwards.
class SettingsDialogTest : public testing::Test {
protected:
    // The root gives the dialog a parent inside the window manager. The settings start from known
    // values: an empty folder, "adb", bundle off, update on, activities off, and both tracing
    // flags on.
    SettingsDialogTest()
    {
        root->SetSize(1000, 800);
        wm.SetRoot(root.Get());
        Set(L"", L"adb", false, true, false);
        install_tracing->SetValue(true);
        trace_on_demand->SetValue(true);
    }
    // The dialog and root go first, so the restoring writes happen with no dialog open.
    ~SettingsDialogTest() override
    {
        dialog.Reset();
        wm.SetRoot(nullptr);
        Set(saved_.folder, saved_.bin, saved_.bundle, saved_.update, saved_.activities);
        install_tracing->SetValue(saved_.installTracing);
        trace_on_demand->SetValue(saved_.traceOnDemand);
    }

    void Set(const std::wstring& folder, const std::wstring& bin, bool bundle, bool update,
             bool activities)
    {
        adb_dir->SetValue(folder);
        adb_bin->SetValue(bin);
        is_tessline_bundle->SetValue(bundle);
        software_update->SetValue(update);
        show_all_activities->SetValue(activities);
    }

    void Open()
    {
        dialog = SettingsDialog::Create({&ui.Context()});
        root->AddChild(dialog);
        // Each close appends its result, so tests can check that exactly one close happened and
        // with which code.
        dialog->CloseCallback = [this](int result) { results.push_back(result); };
    }
    void Watch()
    {
        // adb_bin and is_tessline_bundle are not watched, so writes to them never appear in the
        // log.
        log.Watch(adb_dir, "adb_dir");
        log.Watch(install_tracing, "install_tracing");
        log.Watch(software_update, "software_update.enabled");
        log.Watch(show_all_activities, "show_all_activities");
        log.Watch(trace_on_demand, "trace_on_demand");
    }

    void Tick(float seconds) { wm.Tick(seconds); }
    // Ticks on real time until no check runs or waits.
    bool Settle()
    {
        // Ticks by elapsed time until the dialog holds no check and has none scheduled. The result
        // tells whether that state was reached; tests assert it.
        return FakeAdbEnvironment::PumpUntil(
            [&](double s) { Tick(float(s)); },
            [&] { return !dialog->GetProbe() && !dialog->IsProbeScheduled(); });
    }
    bool ShowsErrorIcon()
    {
        // Paints the edit, then looks for the error sprite among what was drawn.
        ui.Paint(*dialog->GetFolderEdit());
        return !test::DrawnSprites(ui, "orv/icon/error").empty();
    }

    // These point at the application's global settings, so tests change real values; saved_ and
    // the destructor put them back.
    Config::String* adb_dir = TheAppConfig.android.adb_dir;
    Config::String* adb_bin = TheAppConfig.android.adb_bin;
    Config::CfgBool* install_tracing = TheAppConfig.android.install_tracing;
    Config::CfgBool* show_all_activities = TheAppConfig.android.show_all_activities;
    Config::CfgBool* software_update = TheAppConfig.software_update.enabled;
    Config::CfgBool* trace_on_demand = TheAppConfig.server.trace_on_demand;
    Config::CfgBool* is_tessline_bundle = TheAppConfig.is_tessline_bundle;

    struct Saved {
        std::wstring folder, bin;
        bool bundle, update, activities, installTracing, traceOnDemand;
    } saved_{adb_dir->GetValue(),    adb_bin->GetValue(),        is_tessline_bundle->Get(),
             software_update->Get(), show_all_activities->Get(), install_tracing->Get(),
             trace_on_demand->Get()};
    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    UI::Handle<UI::Container> root = UI::Container::Create({&ui.Context()});
    UI::Handle<SettingsDialog> dialog;
    std::vector<int> results;
    WriteLog log;
};

float OuterBottom(const UI::Container& c)
{
    // The bottom edge of the outer box; each control is expected to start 5 pixels below the
    // previous one.
    return c.GetOuterPosition().y + c.GetOuterSize().y;
}

TEST_F(SettingsDialogTest, ControlsShowTheSettingsOneBelowTheOther)
{
    adb_dir->SetValue(L"/opt/sdk/platform-tools");
    Open();
    const SettingsDialog& d = *dialog;
    EXPECT_EQ(d.GetText(), L"Settings");
    EXPECT_EQ(d.GetTitleFont(), ui.Font("ui/font/title"));
    EXPECT_EQ(d.GetOuterSize().x, 540);
    const float width = d.GetSize().x;
    const uint32_t textColor = UI::ColorTable["dialogTextNormal"];

    const UI::Text& label = *d.GetLabel();
    EXPECT_EQ(label.GetText(), L"ADB path:");
    EXPECT_EQ(label.GetAlignment(), 0);
    EXPECT_FALSE(label.GetWordWrap());
    EXPECT_EQ(label.GetColor(), textColor);
    EXPECT_EQ(label.GetOuterPosition().x, 7);
    EXPECT_EQ(label.GetOuterPosition().y, 5);

    const UI::Edit& edit = *d.GetFolderEdit();
    EXPECT_EQ(edit.GetText(), L"/opt/sdk/platform-tools");
    EXPECT_EQ(edit.GetFont(), ui.Font("ui/font/main_unicode"));
    // Width less 12, starting at 6, leaves a 6-pixel margin on each side.
    EXPECT_EQ(edit.GetOuterSize().x, width - 12);
    EXPECT_EQ(edit.GetOuterPosition().x, 6);
    EXPECT_EQ(edit.GetOuterPosition().y, OuterBottom(label) + 5);

    const UI::CheckBox& update = *d.GetAutoUpdateBox();
    const UI::CheckBox& activities = *d.GetActivitiesBox();
    EXPECT_EQ(update.GetText(), L" Enable auto-update");
    EXPECT_EQ(activities.GetText(), L" Show all Android activities");
    for (const UI::CheckBox* box : {&update, &activities}) {
        EXPECT_FALSE(box->GetShadow());
        // All button states use the same normal text colour.
        for (int state = 0; state < UI::ButtonBase::kStateCount; ++state)
            EXPECT_EQ(box->GetTextColor(UI::ButtonBase::State(state)), textColor) << state;
        EXPECT_EQ(box->GetOuterPosition().x, 5);
    }
    EXPECT_TRUE(update.IsVisible());
    EXPECT_EQ(update.GetOuterPosition().y, OuterBottom(edit) + 5);
    EXPECT_EQ(activities.GetOuterPosition().y, OuterBottom(update) + 5);

    const UI::ImageButton& ok = *d.GetOkButton();
    const UI::ImageButton& cancel = *d.GetCancelButton();
    EXPECT_EQ(ok.GetSprite(UI::Window::kBackgroundLayer), ui.Atlas().Find("orv/button/ok"));
    EXPECT_EQ(cancel.GetSprite(UI::Window::kBackgroundLayer), ui.Atlas().Find("orv/button/cancel"));
    // Cancel ends 5 pixels from the right, and OK ends 20 pixels before Cancel starts.
    EXPECT_EQ(cancel.GetOuterPosition().x + cancel.GetOuterSize().x, width - 5);
    EXPECT_EQ(ok.GetOuterPosition().x + ok.GetOuterSize().x, cancel.GetOuterPosition().x - 20);
    EXPECT_EQ(cancel.GetOuterPosition().y, activities.GetOuterPosition().y);
    EXPECT_EQ(ok.GetOuterPosition().y, activities.GetOuterPosition().y);
    EXPECT_EQ(d.GetSize().x, width);
    EXPECT_EQ(d.GetSize().y, OuterBottom(cancel) + 5);
    for (const UI::Container* control : std::initializer_list<const UI::Container*>{
             &label, &edit, &update, &activities, &ok, &cancel})
        EXPECT_EQ(control->GetParent(), dialog.Get());
}

TEST_F(SettingsDialogTest, TheBundleHidesAutoUpdateAndKeepsItsValue)
{
    const struct Case {
        const char* name;
        bool bundle, update, activities;
    } cases[] = {
        {"bundle, update on", true, true, false},
        {"bundle, update off", true, false, true},
        {"plain", false, true, true},
        {"plain, all off", false, false, false},
    };
    for (const Case& c : cases) {
        Set(L"", L"adb", c.bundle, c.update, c.activities);
        Open();
        const UI::CheckBox& update = *dialog->GetAutoUpdateBox();
        const UI::CheckBox& activities = *dialog->GetActivitiesBox();
        EXPECT_EQ(update.IsVisible(), !c.bundle) << c.name;
        EXPECT_EQ(update.IsChecked(), c.update) << c.name;
        EXPECT_EQ(activities.IsChecked(), c.activities) << c.name;
        // With the bundle, the hidden update box takes no height: activities sit 5 below its top
        // rather than its bottom.
        const float below = c.bundle ? update.GetOuterPosition().y : OuterBottom(update);
        EXPECT_EQ(activities.GetOuterPosition().y, below + 5) << c.name;
        EXPECT_EQ(dialog->GetCancelButton()->GetOuterPosition().y, activities.GetOuterPosition().y)
            << c.name;

        // Flipping the settings after opening shows that OK writes the states the boxes were
        // opened with, not the current values.
        software_update->SetValue(!c.update);  // OK writes what the box was shown with
        show_all_activities->SetValue(!c.activities);
        dialog->GetOkButton()->Click();
        EXPECT_EQ(software_update->Get(), c.update) << c.name;
        EXPECT_EQ(show_all_activities->Get(), c.activities) << c.name;
    }
}

TEST_F(SettingsDialogTest, OkWritesAChangedFolderAndAlwaysTheRest)
{
    const struct Case {
        const char* name;
        const wchar_t* typed;  // null: the folder is left as shown
        bool enter;            // the Enter key instead of the OK button
        std::vector<std::string> writes;
    } cases[] = {
        {"unchanged folder, OK",
         nullptr,
         false,
         {"install_tracing", "software_update.enabled", "show_all_activities", "trace_on_demand"}},
        {"unchanged folder, Enter",
         nullptr,
         true,
         {"install_tracing", "software_update.enabled", "show_all_activities", "trace_on_demand"}},
        {"retyped to the same text",
         L"/sdk",
         false,
         {"install_tracing", "software_update.enabled", "show_all_activities", "trace_on_demand"}},
        {"changed folder",
         L"/other sdk/é",
         false,
         {"adb_dir", "install_tracing", "software_update.enabled", "show_all_activities",
          "trace_on_demand"}},
        {"emptied folder",
         L"",
         true,
         {"adb_dir", "install_tracing", "software_update.enabled", "show_all_activities",
          "trace_on_demand"}},
    };
    Watch();
    for (const Case& c : cases) {
        // Each case starts again from the same values, since the previous case's OK wrote them.
        Set(L"/sdk", L"adb", false, true, false);
        install_tracing->SetValue(true);
        trace_on_demand->SetValue(true);
        results.clear();
        Open();
        if (c.typed) dialog->GetFolderEdit()->SetText(c.typed);
        // Activities starts off, so this click turns it on, and show_all_activities ends true.
        dialog->GetActivitiesBox()->Click();
        // The setup's own writes are cleared, so only what OK or Enter writes is compared.
        log.writes.clear();
        if (c.enter) {
            EXPECT_TRUE(dialog->OnKeyDown(UI::kKeyEnter, 0)) << c.name;
        } else {
            dialog->GetOkButton()->Click();
        }
        // adb_dir is written only when the text differs from "/sdk": retyping the same text counts
        // as unchanged. The other four settings are written every time, in this order.
        EXPECT_EQ(log.writes, c.writes) << c.name;
        EXPECT_EQ(results, std::vector<int>{SettingsDialog::kResultApplied}) << c.name;
        EXPECT_EQ(dialog->GetParent(), nullptr) << c.name;
        EXPECT_EQ(adb_dir->GetValue(), c.typed ? c.typed : L"/sdk") << c.name;
        // Both tracing flags were set true before opening and end false after applying.
        EXPECT_FALSE(install_tracing->Get()) << c.name;
        EXPECT_FALSE(trace_on_demand->Get()) << c.name;
        EXPECT_TRUE(software_update->Get()) << c.name;
        EXPECT_TRUE(show_all_activities->Get()) << c.name;
    }
}

TEST_F(SettingsDialogTest, CancelAndEscapeWriteNothing)
{
    const struct Case {
        const char* name;
        bool escape;
        int result;
    } cases[] = {
        {"Cancel button", false, SettingsDialog::kResultCancelled},
        {"Escape key", true, UI::Dialog::kResultCancel},  // the toolkit dialog's own result
    };
    Watch();
    for (const Case& c : cases) {
        results.clear();
        Open();
        dialog->GetFolderEdit()->SetText(L"/elsewhere");
        dialog->GetAutoUpdateBox()->Click();
        log.writes.clear();
        if (c.escape) {
            EXPECT_TRUE(dialog->OnKeyDown(UI::kKeyEscape, 0)) << c.name;
        } else {
            dialog->GetCancelButton()->Click();
        }
        EXPECT_TRUE(log.writes.empty()) << c.name;
        EXPECT_EQ(results, std::vector<int>{c.result}) << c.name;
        EXPECT_EQ(dialog->GetParent(), nullptr) << c.name;
        // Nothing was written, so the folder keeps the empty value the fixture set.
        EXPECT_EQ(adb_dir->GetValue(), L"") << c.name;
    }
}

TEST_F(SettingsDialogTest, TheFocusGoesToTheFolder)
{
    Open();
    // Focusing the dialog hands the focus on to the folder edit.
    wm.SetFocus(dialog.Get());
    EXPECT_EQ(wm.GetFocus(), dialog->GetFolderEdit().Get());
    // Typing goes into the edit; Enter reaches the dialog through it.
    EXPECT_TRUE(dialog->GetFolderEdit()->OnChar('x'));
    EXPECT_EQ(dialog->GetFolderEdit()->GetText(), L"x");
}

// The checks run the fake adb; each test has its own scenario and log.
class SettingsDialogProbeTest : public SettingsDialogTest {
protected:
    void OpenOn(const std::wstring& folder, const std::wstring& bin = L"adb")
    {
        adb_dir->SetValue(folder);
        adb_bin->SetValue(bin);
        Open();
    }
    size_t VersionRuns() const
    {
        size_t runs = 0;
        for (const std::string& line : fake->Log())
            runs += line == FakeAdbEnvironment::Json({"version"});
        return runs;
    }

    // Each test starts with the empty "{}" scenario.
    std::unique_ptr<FakeAdbEnvironment> fake = std::make_unique<FakeAdbEnvironment>("{}");
};

TEST_F(SettingsDialogProbeTest, TheFirstCheckStartsAtOnceAndFindsTheTool)
{
    OpenOn(kFakeAdbFolder);
    // Opening with a folder starts a check at once, with no waiting period.
    EXPECT_TRUE(dialog->GetProbe());
    EXPECT_FALSE(dialog->IsProbeScheduled());
    // The error icon is set first, so its absence afterwards shows that the finished check cleared
    // it.
    dialog->GetFolderEdit()->SetIcon(ui.Atlas().Find("orv/icon/error"));  // an older outcome
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(ShowsErrorIcon());
    EXPECT_EQ(VersionRuns(), 1u);
}

TEST_F(SettingsDialogProbeTest, AToolThatDoesNotAnswerShowsTheErrorIcon)
{
    TempDir empty;
    const struct Case {
        const char* name;
        std::string scenario;
        std::wstring folder;
        std::wstring bin;
    } cases[] = {
        {"version fails", R"({"version_exit": 1})", kFakeAdbFolder, L"adb"},
        {"not an adb banner", R"({"version_output": "adb 2\n"})", kFakeAdbFolder, L"adb"},
        {"empty folder", "{}", Utf8::ToWide(empty.Path()), L"adb"},
        {"missing folder", "{}", Utf8::ToWide(empty.File("none")), L"adb"},
        {"no tool name", "{}", L"", L""},
    };
    for (const Case& c : cases) {
        fake.reset();  // its destructor clears the environment that the next one sets
        // Assigning without the reset would construct the new fake before destroying the old one.
        fake = std::make_unique<FakeAdbEnvironment>(c.scenario);
        OpenOn(c.folder, c.bin);
        ASSERT_TRUE(Settle()) << c.name;
        EXPECT_TRUE(ShowsErrorIcon()) << c.name;
    }
}

TEST_F(SettingsDialogProbeTest, TheFolderIsEncodedAsUtf8WithoutInvalidCodePoints)
{
    // A folder with a non-ASCII name holds a tool that runs the fake adb.
    TempDir dir;
    const std::string folder = dir.File("Geräte €");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string tool = folder + "/adb";
    // The tool is a shell script that passes all its arguments on to the fake adb.
    WriteFileBytes(tool, "#!/bin/sh\nexec '" + FakeAdbEnvironment::AdbPath() + "' \"$@\"\n");
    ASSERT_EQ(chmod(tool.c_str(), 0700), 0);

    const struct Case {
        const char* name;
        std::wstring folder;
    } cases[] = {
        {"non-ASCII folder", Utf8::ToWide(folder)},
        {"a surrogate dropped", Utf8::ToWide(dir.Path()) + L"/Ger\xD800\x00E4te \x20AC"},
        {"past U+10FFFF dropped", kFakeAdbFolder + std::wstring(1, wchar_t(0x110000))},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder that shows the error, so losing the icon proves
        // this case's check found the tool.
        OpenOn(L"");
        ASSERT_TRUE(Settle()) << c.name;
        ASSERT_TRUE(ShowsErrorIcon()) << c.name;
        dialog->GetFolderEdit()->SetText(c.folder);
        ASSERT_TRUE(Settle()) << c.name;
        EXPECT_FALSE(ShowsErrorIcon()) << c.name;
    }
}

TEST_F(SettingsDialogProbeTest, TypingWaitsForAPauseAndANewerKeystrokeReplacesTheCheck)
{
    TempDir empty;
    OpenOn(Utf8::ToWide(empty.Path()));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(ShowsErrorIcon());
    const size_t runsBefore = VersionRuns();

    // Typing the fake's folder a character at a time, 0.1 s apart: no check while typing.
    UI::Edit& edit = *dialog->GetFolderEdit();
    edit.SetText(L"");
    for (wchar_t c : kFakeAdbFolder) {
        // Each keystroke schedules a check instead of starting one.
        edit.OnChar(c);
        EXPECT_FALSE(dialog->GetProbe());
        EXPECT_TRUE(dialog->IsProbeScheduled());
        Tick(0.1f);
    }
    EXPECT_FALSE(dialog->GetProbe());
    // The loop already ticked 0.1 s after the last character, so this brings the total to 0.2 s,
    // and the next tick to 0.35 s. The pause before a check therefore lies above 0.2 s and at most
    // 0.35 s.
    Tick(0.1f);
    EXPECT_FALSE(dialog->GetProbe()) << "0.2 s after the last keystroke";
    Tick(0.15f);
    ASSERT_TRUE(dialog->GetProbe()) << "0.35 s after the last keystroke";
    EXPECT_FALSE(dialog->IsProbeScheduled());

    // The check of the right folder runs; a keystroke drops it, and the next check, of a folder
    // without the tool, decides the icon.
    const auto first = dialog->GetProbe();
    Tick(0.01f);  // starts the version command
    edit.OnChar('x');
    EXPECT_FALSE(dialog->GetProbe());
    // A use count of 1 means only first still holds the dropped check.
    EXPECT_EQ(first.use_count(), 1) << "the dialog let go of the older check";
    EXPECT_TRUE(ShowsErrorIcon()) << "the older outcome stays until a check finishes";
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(ShowsErrorIcon());

    // Back to the right folder: that check clears the icon.
    edit.SetSelection(-1, -1);
    // With the caret at the end, Backspace removes the typed x, as the assertion confirms.
    edit.OnKeyDown(UI::kKeyBackspace, 0);
    ASSERT_EQ(edit.GetText(), kFakeAdbFolder);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(ShowsErrorIcon());
    // The dropped check had started its version command and the last check runs one. The check of
    // the folder ending in x finds no tool, so it adds no run.
    EXPECT_EQ(VersionRuns(), runsBefore + 2) << "one check for the dropped, one for the last";
}

TEST_F(SettingsDialogProbeTest, ClosingWhileACheckRunsLeavesNothingBehind)
{
    OpenOn(kFakeAdbFolder);
    Tick(0.01f);  // the version command runs
    // A weak reference lets the test watch the check without keeping it alive.
    std::weak_ptr<Android::IDeviceManager> probe = dialog->GetProbe();
    dialog->GetCancelButton()->Click();
    dialog.Reset();
    // Once Cancel has closed the dialog and the handle is released, nothing holds the running
    // check.
    EXPECT_TRUE(probe.expired());
}

}  // namespace

/*
 * Tests the dialog that lists the hotkeys in TheAppConfig in two columns, keys and descriptions.
 * The dialog is built by HotkeysDisplay::Create and reads the global table once, when it is
 * created. Only text entries with a non-empty description are listed, in name order. The fixture
 * clears the shared table before each test and restores the defaults afterwards.
 */
#include "views/HotkeysDisplay.h"

#include "settings/AppConfig.h"
#include "tests/support/UiTestContext.h"
#include "ui/FontRegistry.h"

#include <gtest/gtest.h>

namespace {

// The dialog reads TheAppConfig's hotkeys: each test fills them and gets the defaults back.
class HotkeysDisplayTest : public testing::Test {
protected:
    // Starts from an empty table so only the entries a test adds are listed.
    HotkeysDisplayTest() { hotkeys.Clear(); }
    // Other tests rely on the global table holding the defaults, so they are put back after each
    // test.
    ~HotkeysDisplayTest() override
    {
        hotkeys.Clear();
        InitDefaultHotkeys(hotkeys);
    }
    void Add(const char* name, const wchar_t* description)
    {
        // SetString returns the entry, and the description is set on it.
        hotkeys.SetString(name, L"print()")->SetDescription(description);
    }

    test::UiTestContext ui;
    Config::Table& hotkeys = *TheAppConfig.hotkeys;
};

TEST_F(HotkeysDisplayTest, ListsDescribedTextEntriesInNameOrderInTwoColumns)
{
    Add("Ctrl+Shift+C", L"Frame Capture");
    Add("Ctrl+N", L"Change Context");
    Add("F9", L"");  // works as a hotkey, but is not listed
    hotkeys.AddNumber("F5", 1)->SetDescription(L"a number, not a hotkey");
    hotkeys.AddTable("F6")->SetDescription(L"a table, not a hotkey");
    // Counted before the dialog opens, to show that reading the table added no entries.
    const size_t entries = hotkeys.GetChildCount();

    auto dialog = HotkeysDisplay::Create({&ui.Context()});
    // Lines follow name order, so "Ctrl+N" comes before "Ctrl+Shift+C", and line n of each column
    // belongs to the same entry.
    EXPECT_EQ(dialog->GetKeyColumn()->GetText(), L"Ctrl+N\nCtrl+Shift+C");
    EXPECT_EQ(dialog->GetDescriptionColumn()->GetText(), L"Change Context\nFrame Capture");
    EXPECT_EQ(hotkeys.GetChildCount(), entries) << "reading declared nothing";
    EXPECT_EQ(hotkeys.Get("F5", Config::VarAny)->GetType(), Config::VarNumber);
    EXPECT_EQ(hotkeys.Get("F6", Config::VarAny)->GetType(), Config::VarTable);

    EXPECT_EQ(dialog->GetText(), L"Keyboard Shortcuts");
    EXPECT_EQ(dialog->GetTitleFont(), ui.Font("ui/font/title"));
    const UI::Rect borders = dialog->GetBorders();
    // The outer size, borders included, is 450 by 300.
    EXPECT_EQ(dialog->GetSize().x + borders.x + borders.width, 450);
    EXPECT_EQ(dialog->GetSize().y + borders.y + borders.height, 300);
    const float w = dialog->GetSize().x, h = dialog->GetSize().y;
    const auto& descriptions = *dialog->GetDescriptionColumn();
    EXPECT_EQ(descriptions.GetAlignment(), 2);
    EXPECT_EQ(descriptions.GetPosition().x, 20);
    EXPECT_EQ(descriptions.GetPosition().y, 20);
    // Each column is half the inner width less 40 and sits 20 in from its half: descriptions on
    // the left, keys on the right.
    EXPECT_EQ(descriptions.GetSize().x, w / 2 - 40);
    EXPECT_EQ(descriptions.GetSize().y, h - 40);
    EXPECT_FALSE(descriptions.GetWordWrap());
    const auto& keys = *dialog->GetKeyColumn();
    EXPECT_EQ(keys.GetAlignment(), 0);
    EXPECT_EQ(keys.GetPosition().x, w / 2 + 20);
    EXPECT_EQ(keys.GetPosition().y, 20);
    EXPECT_EQ(keys.GetSize().x, w / 2 - 40);
    EXPECT_EQ(keys.GetSize().y, h - 40);
    EXPECT_EQ(keys.GetParent(), dialog.Get());
    EXPECT_EQ(descriptions.GetParent(), dialog.Get());
}

TEST_F(HotkeysDisplayTest, ShowsTheTableAsItWasWhenItOpened)
{
    Add("Ctrl+N", L"Change Context");
    auto dialog = HotkeysDisplay::Create({&ui.Context()});
    // Added after creation, so it must not appear in the dialog.
    Add("Ctrl+M", L"Later");
    EXPECT_EQ(dialog->GetKeyColumn()->GetText(), L"Ctrl+N");

    // An empty table yields empty text in both columns.
    hotkeys.Clear();
    auto empty = HotkeysDisplay::Create({&ui.Context()});
    EXPECT_EQ(empty->GetKeyColumn()->GetText(), L"");
    EXPECT_EQ(empty->GetDescriptionColumn()->GetText(), L"");
}

}  // namespace

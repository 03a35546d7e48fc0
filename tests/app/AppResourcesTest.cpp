/*
 * Checks LoadFonts against a recording factory that logs every glyph renderer requested, throws
 * for families listed in g_missing, and otherwise returns a fixed renderer sized by the request.
 * SetUp empties both globals, and FamiliesOf maps each entry of kProgramFonts to the family that a
 * FontFamilySet gives it. The log is then compared position by position with kProgramFonts to
 * check the first set, the fallback to the second set after any failure, and the exception when
 * both sets fail. A last test checks that both desktop sprite sheets land in the atlas with their
 * frame counts.
 */
#include "app/AppResources.h"

#include "app/AppSheets.h"
#include "tests/support/UiTestContext.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct GlyphRenderCall {
    std::string family;
    int pixelSize;
    bool bold;
};

// The glyph renderers LoadFonts asks for; families in g_missing fail as fontconfig or FreeType
// would for a family that is not installed.
std::vector<GlyphRenderCall> g_calls;
std::set<std::string> g_missing;

std::shared_ptr<UI::IGlyphRender> RecordingFactory(const char* family, int pixelSize, bool bold)
{
    g_calls.push_back({family, pixelSize, bold});
    // The call is logged before the throw, so the failing request counts in firstSetCalls below.
    if (g_missing.count(family)) throw std::runtime_error(std::string("no font ") + family);
    // The tests expect a registered font's line height to equal this pixel size.
    return std::make_shared<test::FixedGlyphRender>(pixelSize);
}

class AppResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The loop in the fallback test also calls this by hand, so each case starts with an empty
        // log.
        g_calls.clear();
        g_missing.clear();
    }

    // The families the set gives the program's fonts, in the order they are registered.
    static std::vector<std::string> FamiliesOf(const FontFamilySet& set)
    {
        std::vector<std::string> families;
        for (const test::FontSpec& font : test::kProgramFonts) {
            const std::string name = font.name;
            // The fixed name is tested first, so that font takes set.fixed whatever its bold flag.
            families.push_back(name == "ui/font/fixed" ? set.fixed
                               : font.bold             ? set.bold
                                                       : set.regular);
        }
        return families;
    }

    test::UiTestContext ui_{{false, false, false}};
};

TEST_F(AppResourcesTest, FontsAreThoseTheViewTestsAssume)
{
    LoadFonts(ui_.Context(), &RecordingFactory);
    // Nine calls mean one request per program font and no retries when nothing fails.
    ASSERT_EQ(g_calls.size(), 9u);
    const std::vector<std::string> families = FamiliesOf(kFontFamilySets[0]);
    for (size_t i = 0; i < g_calls.size(); ++i) {
        const test::FontSpec& font = test::kProgramFonts[i];
        SCOPED_TRACE(font.name);
        EXPECT_EQ(g_calls[i].family, families[i]);
        EXPECT_EQ(g_calls[i].pixelSize, font.pixelSize);
        EXPECT_EQ(g_calls[i].bold, font.bold);
        const UI::Font* registered = ui_.Font(font.name);
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->GetLineHeight(), font.pixelSize);
    }
    EXPECT_EQ(ui_.Context().GetFontRegistry().GetFonts().size(), 9u);
}

TEST_F(AppResourcesTest, AFailureInTheFirstSetLoadsAllNineFromTheSecond)
{
    struct Case {
        const char* missing;
        size_t firstSetCalls;  // up to and including the one that failed
    };
    const Case cases[] = {
        {"WenQuanYi Micro Hei", 1}, {"WenQuanYi Micro Hei Mono", 6},  // "ui/font/fixed", the sixth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        SetUp();
        g_missing = {c.missing};
        LoadFonts(ui_.Context(), &RecordingFactory);
        // After a failure, all nine fonts are requested again from the second set, including those
        // the first set had already given.
        ASSERT_EQ(g_calls.size(), c.firstSetCalls + 9);
        const std::vector<std::string> second = FamiliesOf(kFontFamilySets[1]);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(g_calls[c.firstSetCalls + i].family, second[i]) << i;
        for (const test::FontSpec& font : test::kProgramFonts)
            EXPECT_NE(ui_.Font(font.name), nullptr) << font.name;
    }
}

TEST_F(AppResourcesTest, WithoutEitherSetLoadingFontsFails)
{
    // With one family missing from each set, the exception escapes LoadFonts.
    g_missing = {"WenQuanYi Micro Hei", "Ubuntu Mono"};
    EXPECT_THROW(LoadFonts(ui_.Context(), &RecordingFactory), std::runtime_error);
}

TEST_F(AppResourcesTest, BothDesktopSheetsAreRegistered)
{
    UI::SpriteAtlas& atlas = ui_.Atlas();
    // The count is taken first because the context may already hold sprites.
    const size_t before = atlas.GetSpriteCount();
    LoadDesktopSheets(ui_.Context());
    EXPECT_EQ(atlas.GetSpriteCount(),
              before + Art::ToolbarSheet().count + Art::ApplicationSheet().count);
    for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()}) {
        for (size_t i = 0; i < sheet->count; ++i) {
            const Art::SpriteRecord& row = sheet->rows[i];
            const int sprite = atlas.Find(row.name);
            // Find answers kCheckerSprite for a name it lacks, so this asserts that each row was
            // registered.
            ASSERT_NE(sprite, UI::SpriteAtlas::kCheckerSprite) << row.name;
            EXPECT_EQ(atlas.GetFrameCount(sprite), row.columns * row.rows) << row.name;
        }
    }
    EXPECT_EQ(atlas.GetFrameCount(atlas.Find("orv/icon/progress")), 12u);
    EXPECT_EQ(atlas.GetFrameCount(atlas.Find("orv/toolbar/button_return")), 4u);
}

}  // namespace

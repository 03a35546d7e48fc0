/*
 * Checks the global colour table. Looking up a missing name inserts it as 0. Constructing a UI
 * context writes the toolkit's 23 colours back over any changes and leaves other entries as they
 * are.
 */
#include "ui/ColorTable.h"

#include "ui/Context.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorTable, MissingNameIsEnteredAsTransparentBlack)
{
    UI::ColorTable.clear();  // as before the first UI context
    EXPECT_EQ(UI::ColorTable["titleActive"], 0u);
    EXPECT_EQ(UI::ColorTable.count("titleActive"), 1u);
}

TEST(ColorTable, EveryContextRestoresTheToolkitColours)
{
    UI::ColorTable.clear();
    // This name is not one of the toolkit's colours; it shows that a context keeps entries it does
    // not define.
    UI::ColorTable["ownColour"] = 0x12345678;
    {
        UI::Context context(nullptr, nullptr);
        EXPECT_EQ(UI::ColorTable.size(), 24u);  // the toolkit's 23 and the one of our own
    }
    struct Case {
        const char* name;
        uint32_t color;
    } cases[] = {
        {"buttonTextPushed", 0xFFFFFFFF}, {"buttonTextNormal", 0xCCCCCCCC},
        {"hrefTextNormal", 0xFFBA9783},   {"listTextSelected", 0xFF000000},
        {"editTextHint", 0x1FFFFFFF},     {"titleNormal", 0xCCBBBBBB},
        {"dialogTextNormal", 0xFFBBBBBB}, {"ownColour", 0x12345678},
    };
    for (const Case& c : cases) EXPECT_EQ(UI::ColorTable[c.name], c.color) << c.name;

    // A toolkit colour changed here is reset by the next context, while the table's own entry
    // survives.
    UI::ColorTable["listTextSelected"] = 0xFF00FF00;
    UI::Context second(nullptr, nullptr);
    EXPECT_EQ(UI::ColorTable["listTextSelected"], 0xFF000000u);
    EXPECT_EQ(UI::ColorTable["ownColour"], 0x12345678u);
}

}  // namespace

/*
 * Tests the sprite atlas: name lookup with the checker sprite as fallback, frame sizes and margins
 * from the stored tables, the nine-patch rectangle layout, repeated names, centre-colour sampling,
 * sheets that fail to load, and textures made and dropped as a renderer attaches and detaches.
 * Some tests use the atlas that UiTestContext loads. Others build a bare atlas from an in-memory
 * TGA made by BlankTga, given rows of name, region, frame columns and rows, and nine-patch
 * margins.
 */
#include "ui/SpriteAtlas.h"

#include "config/OrvException.h"
#include "tests/support/BlankTga.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/UiTestContext.h"
#include "ui/CheckerImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using test::BlankTga;

// Compares all four fields; callers wrap it in EXPECT_TRUE and stream their own context.
bool SameRect(const UI::Rect& a, const UI::Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(SpriteAtlas, UnknownNameWarnsAndGivesTheChecker)
{
    test::UiTestContext ui;
    StdoutCapture out;
    // A missing name returns kCheckerSprite and prints one warning.
    EXPECT_EQ(ui.Atlas().Find("ui/no_such_sprite"), UI::SpriteAtlas::kCheckerSprite);
    EXPECT_EQ(out.Text(), "warning: sprite 'ui/no_such_sprite' not found\n");
    EXPECT_GT(ui.Atlas().Find("ui/button"), 0);
    // A successful lookup prints nothing more, so the capture still holds only the first warning.
    EXPECT_EQ(out.Text(), "warning: sprite 'ui/no_such_sprite' not found\n");
}

TEST(SpriteAtlas, FramesAndMarginsOfTheStoredTables)
{
    test::UiTestContext ui;
    struct Case {
        const char* sprite;
        int frame;
        UI::SpriteFrame expected;  // width, height, left, top, right, bottom
        uint32_t frames;
    } cases[] = {
        {"ui/button", 2, {96, 6, 6, 6, 6, 6}, 4},
        {"ui/checkbox", 5, {16, 16, 0, 0, 0, 0}, 8},
        {"ui/lthumb", 3, {27, 9, 3, 3, 15, 3}, 4},
        {"ui/vsplit", 1, {6, 0, 0, 1, 0, 1}, 4},  // no centre height
        {"ui/hsplit", 2, {0, 6, 1, 0, 1, 0}, 4},  // no centre width
        {"ui/font/title", 239, {15, 20, 0, 0, 0, 0}, 240},
        {"orv/icon/progress", 11, {20, 17, 0, 0, 0, 0}, 12},
        {"orv/button/ok", 1, {28, 22.75f, 0, 0, 0, 0}, 4},
        {"orv/toolbar/background", 0, {-4, 63, 2, 0, 2, 0}, 1},
    };
    // Values are compared as stored, including a negative width and a fractional height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        const int sprite = ui.Atlas().Find(c.sprite);
        const UI::SpriteFrame f = ui.Atlas().GetFrame(sprite, c.frame);
        EXPECT_FLOAT_EQ(f.width, c.expected.width);
        EXPECT_FLOAT_EQ(f.height, c.expected.height);
        EXPECT_EQ(f.left, c.expected.left);
        EXPECT_EQ(f.top, c.expected.top);
        EXPECT_EQ(f.right, c.expected.right);
        EXPECT_EQ(f.bottom, c.expected.bottom);
        EXPECT_EQ(ui.Atlas().GetFrameCount(sprite), c.frames);
    }
    // The checker sprite is a single frame.
    EXPECT_EQ(ui.Atlas().GetFrameCount(UI::SpriteAtlas::kCheckerSprite), 1u);
}

TEST(SpriteAtlas, NinePatchPiecesFollowTheFrameCentres)
{
    test::UiTestContext ui;
    const UI::SpriteEntry& window = ui.Atlas().GetSprite(ui.Atlas().Find("ui/window"));
    const std::vector<UI::Rect>& rects = ui.Atlas().GetSheet(window.sheet).rects;
    // "ui/window": grid (70, 124)-(86, 140), margins 2: centre, then the eight pieces.
    const UI::Rect expected[] = {{72, 126, 12, 12}, {70, 126, 2, 12}, {84, 126, 2, 12},
                                 {72, 124, 12, 2},  {72, 138, 12, 2}, {70, 124, 2, 2},
                                 {84, 124, 2, 2},   {84, 138, 2, 2},  {70, 138, 2, 2}};
    // Order: centre, left, right, top, bottom, then the corners top-left, top-right, bottom-right,
    // bottom-left. The centre is the grid inset by margin 2: 70 + 2 = 72, and 16 - 4 = 12 wide.
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(SameRect(rects[window.firstRect + i], expected[i])) << "rectangle " << i;

    // Frame k of a nine-patch: centre at first + k, pieces at first + frames + 8k.
    const UI::SpriteEntry& button = ui.Atlas().GetSprite(ui.Atlas().Find("ui/button"));
    // "ui/button" has 4 frames, so frame 2's centre is at first + 2 and its eight pieces start at
    // first + 4 + 16, left first.
    const UI::Rect& centre2 = rects[button.firstRect + 2];
    const UI::Rect& left2 = rects[button.firstRect + 4 + 8 * 2];
    EXPECT_TRUE(SameRect(centre2, {6, 42, 96, 6}));
    EXPECT_TRUE(SameRect(left2, {0, 42, 6, 6}));
    EXPECT_FALSE(ui.Atlas().GetSprite(ui.Atlas().Find("ui/checkbox")).ninePatch);
}

TEST(SpriteAtlas, FirstRowOfANameWins)
{
    UI::SpriteAtlas atlas;
    const std::vector<uint8_t> tga = BlankTga(8, 8);
    const UI::SpriteRecord rows[] = {{"a", 0, 0, 4, 4, 1, 1, {}}, {"a", 4, 4, 8, 8, 2, 2, {}}};
    atlas.AddSheet(UI::CreateTgaImageFromMemory(tga.data(), tga.size()), rows, 2);
    // Sprite 0 is always the checker, so the two rows give sprites 1 and 2, but Find only ever
    // returns the first.
    EXPECT_EQ(atlas.GetSpriteCount(), 3u);  // the repeated row still has its sprite
    EXPECT_EQ(atlas.Find("a"), 1);
    // The first row's single frame takes rectangle 0 of this sheet, so the second row starts at 1
    // with 2 x 2 frames.
    EXPECT_EQ(atlas.GetSprite(2).firstRect, 1u);
    EXPECT_EQ(atlas.GetFrameCount(2), 4u);
}

// What a text drawn on a stretched frame lies on: the pixel in the middle of the frame's centre,
// read when the sheet is registered, also of a nine-patch and of the checker.
TEST(SpriteAtlas, CentreColourIsThePixelInTheMiddleOfTheFrameCentre)
{
    UI::SpriteAtlas atlas;
    std::vector<uint8_t> tga = BlankTga(8, 8);
    // Pixel (x, y) of the picture is red x, green y, blue 7, alpha 200; the file's rows run up.
    for (uint8_t y = 0; y < 8; ++y)
        for (uint8_t x = 0; x < 8; ++x) {
            // The TGA header takes 18 bytes, and picture row y is file row 7 - y.
            uint8_t* p = &tga[18 + (size_t(7 - y) * 8 + x) * 4];  // blue, green, red, alpha
            p[0] = 7, p[1] = y, p[2] = x, p[3] = 200;
        }
    // "two" splits an 8 x 4 region into two 4 x 4 frames with middles (2, 2) and (6, 2). "nine"
    // has margin 1, so its centre is (1, 5), 6 x 2, with middle (4, 6).
    const UI::SpriteRecord rows[] = {{"two", 0, 0, 8, 4, 2, 1, {}},
                                     {"nine", 0, 4, 8, 8, 1, 1, {1, 1, 1, 1}}};
    atlas.AddSheet(UI::CreateTgaImageFromMemory(tga.data(), tga.size()), rows, 2);
    // Packs red in the low byte up to alpha in the top byte.
    const auto pixel = [](uint32_t x, uint32_t y) { return x | y << 8 | 7u << 16 | 200u << 24; };
    EXPECT_EQ(atlas.GetCentreColor(atlas.Find("two"), 0), pixel(2, 2));
    EXPECT_EQ(atlas.GetCentreColor(atlas.Find("two"), 1), pixel(6, 2));
    EXPECT_EQ(atlas.GetCentreColor(atlas.Find("nine"), 0), pixel(4, 6));  // centre (1, 5) 6 x 2
    // The checker's middle, (2, 2), lies in a transparent quadrant.
    EXPECT_EQ(atlas.GetCentreColor(UI::SpriteAtlas::kCheckerSprite, 0) >> 24, 0u);
}

TEST(SpriteAtlas, BrokenSheetRegistersNothing)
{
    UI::SpriteAtlas atlas;
    std::vector<uint8_t> tga = BlankTga(8, 8);
    // Dropping the last byte makes the image too short for its header's size.
    tga.resize(tga.size() - 1);
    const UI::SpriteRecord rows[] = {{"b", 0, 0, 4, 4, 1, 1, {}}};
    EXPECT_THROW(atlas.AddSheet(UI::CreateTgaImageFromMemory(tga.data(), tga.size()), rows, 1),
                 OrvExceptionBase);
    // A null image also adds no sheet and no sprite.
    atlas.AddSheet(nullptr, rows, 1);
    EXPECT_EQ(atlas.GetSheetCount(), 1u);
    EXPECT_EQ(atlas.GetSpriteCount(), 1u);
    StdoutCapture out;
    // The capture only swallows the warning; "b" was never registered, so Find falls back to the
    // checker.
    EXPECT_EQ(atlas.Find("b"), 0);
}

TEST(SpriteAtlas, TexturesFollowTheRenderer)
{
    test::UiTestContext::Options options;
    options.attachRender = false;
    options.fonts = false;
    test::UiTestContext ui(options);
    EXPECT_TRUE(ui.render.textures.empty());

    // Each sheet's texture id equals its sheet index, in registration order.
    ui.Attach();  // sheets registered before attaching get their textures now
    ASSERT_EQ(ui.render.textures.size(), ui.Atlas().GetSheetCount());
    for (uint32_t i = 0; i < ui.Atlas().GetSheetCount(); ++i)
        EXPECT_EQ(ui.Atlas().GetSheet(i).textureId, int(i));

    const std::vector<uint8_t> tga = BlankTga(4, 4);
    const UI::SpriteRecord rows[] = {{"late", 0, 0, 4, 4, 1, 1, {}}};
    // A sheet added while attached gets its texture at once, the newest one.
    ui.Atlas().AddSheet(UI::CreateTgaImageFromMemory(tga.data(), tga.size()), rows, 1);
    const uint32_t late = ui.Atlas().GetSprite(ui.Atlas().Find("late")).sheet;
    EXPECT_EQ(ui.Atlas().GetSheet(late).textureId, int(ui.render.textures.size() - 1));

    // Detaching resets every id to -1 and deletes every texture created.
    ui.Detach();
    for (uint32_t i = 0; i < ui.Atlas().GetSheetCount(); ++i)
        EXPECT_EQ(ui.Atlas().GetSheet(i).textureId, -1);
    EXPECT_EQ(ui.render.deleted.size(), ui.render.textures.size());
}

TEST(SpriteAtlas, CheckerSpriteIsTheFourByFourPattern)
{
    test::UiTestContext ui;
    const test::RecordingRender::Texture& checker =
        ui.render.textures[size_t(ui.Atlas().GetSheet(0).textureId)];
    ASSERT_EQ(checker.rects.size(), 1u);
    EXPECT_TRUE(SameRect(checker.rects[0], {0, 0, 4, 4}));
    UI::CheckerImage image;
    // 4 x 4 pixels of 4 bytes each make the 64 compared bytes.
    EXPECT_EQ(checker.pixels, std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + 64));
    // Opaque white in the top-right and bottom-left quadrants, transparent elsewhere.
    auto alpha = [&](int x, int y) { return checker.pixels[size_t(y * 4 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(3, 1), 255);
    EXPECT_EQ(alpha(1, 3), 255);
    EXPECT_EQ(alpha(3, 3), 0);
}

}  // namespace

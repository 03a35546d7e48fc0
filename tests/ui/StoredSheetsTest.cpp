/*
 * Checks the sprite sheets compiled into the program by decoding each from its stored TGA bytes
 * through UI::CreateTgaImageFromMemory. Each sheet is compared with the sprite table source it was
 * built from, and its pixels are probed for properties the renderer relies on. kSheets ties each
 * sheet to its table file, array name, expected size and TGA image type, and Sheet and Row look
 * entries up by name. DecodedSheet keeps one acquired image for the length of a test and reads
 * RGBA pixels from it. Frame and CentreColour locate grid frames so the contrast and seam tests
 * can sample them.
 */
#include "app/AppSheets.h"
#include "tests/support/Contrast.h"
#include "tests/support/TempDir.h"
#include "ui/ColorTable.h"
#include "ui/Image.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>

namespace {

struct SheetCase {
    const char* name;
    const Art::StoredSheet& sheet;
    const char* tableFile;  // from the tree's root
    const char* array;      // the table's array in it
    uint32_t width, height;
    uint8_t imageType;  // 2 uncompressed, 10 run-length encoded
};

// Sheet returns the first entry here whose name matches, and the format test reports the sheets in
// this order.
const SheetCase kSheets[] = {
    {"widget", Art::WidgetSheet(), "resources/SpriteTables.cpp", "kWidgetSprites", 256, 256, 2},
    {"font", Art::FontSheet(), "resources/SpriteTables.cpp", "kFontSprites", 512, 256, 2},
    {"toolbar", Art::ToolbarSheet(), "app/AppSpriteTables.cpp", "kToolbarSprites", 256, 512, 10},
    {"application", Art::ApplicationSheet(), "app/AppSpriteTables.cpp", "kApplicationSprites", 256,
     256, 2},
};

// The rows the table file lists for the array, counted in its text: what the stored sheet must
// hold, none lost on the way.
size_t RowsListed(const SheetCase& c)
{
    const std::string text = ReadFileBytes(std::string(VEXA_SOURCE_DIR "/") + c.tableFile);
    // Matches the exact spelling "name[] = {", so any other spacing in the table file makes this
    // return 0, which the format test reports as the array not being found.
    const size_t start = text.find(std::string(c.array) + "[] = {");
    if (start == std::string::npos) return 0;
    // If no "\n};" follows the start, end is npos and every {" up to the end of the file is
    // counted.
    const size_t end = text.find("\n};", start);
    size_t rows = 0;
    // A row is recognised only by a brace followed directly by a quote; each such pair between
    // start and end adds one.
    for (size_t at = text.find("{\"", start); at < end; at = text.find("{\"", at + 1)) ++rows;
    return rows;
}

// Keeps one sheet decoded for its lifetime. The constructor acquires the image, which runs the
// decode and throws on bad data. The destructor releases it, and the pixels are freed once no
// holder is left.
class DecodedSheet {
public:
    explicit DecodedSheet(const Art::StoredSheet& s)
        : image_(UI::CreateTgaImageFromMemory(s.data, s.size))
    {
        image_->Acquire();
    }
    ~DecodedSheet() { image_->Release(); }
    uint32_t Width() const { return image_->GetWidth(); }
    uint32_t Height() const { return image_->GetHeight(); }
    // 0xAABBGGRR
    uint32_t Pixel(int x, int y) const
    {
        // Rows are stored top row first, four bytes per pixel with no padding, so the offset is (y
        // * width + x) * 4. For example, x 3 and y 2 on a 256-wide sheet start at byte 2060.
        // Coordinates are not range-checked, so callers keep them inside the sheet.
        const uint8_t* p = image_->GetPixels() + (size_t(y) * Width() + size_t(x)) * 4;
        // Bytes 0 to 3 are R, G, B and A, so >> 24 yields alpha and & 0xFF yields red.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

private:
    std::shared_ptr<UI::Image> image_;
};

const Art::StoredSheet& Sheet(const char* name)
{
    for (const SheetCase& c : kSheets)
        if (std::string(c.name) == name) return c.sheet;
    // An unknown name is an error in the test itself: it throws with the name as its message, and
    // gtest reports that as a failure.
    throw std::logic_error(name);
}

// Linear search by exact name over the sheet's rows, and the first match wins.
const Art::SpriteRecord& Row(const Art::StoredSheet& sheet, const char* name)
{
    for (size_t i = 0; i < sheet.count; ++i)
        if (std::string(sheet.rows[i].name) == name) return sheet.rows[i];
    throw std::logic_error(name);
}

TEST(StoredSheets, FormatsAndTablesAsTheProgramExpects)
{
    // Collects sprite names across all sheets, so a name used twice, in one sheet or in two, fails
    // the insert below.
    std::set<std::string> names;
    for (const SheetCase& c : kSheets) {
        SCOPED_TRACE(c.name);
        const size_t listed = RowsListed(c);
        // ASSERT ends the whole test, because with no listed rows the later checks would compare
        // against nothing.
        ASSERT_GT(listed, 0u) << c.array << " not found in " << c.tableFile;
        EXPECT_EQ(c.sheet.count, listed);
        // The TGA header alone is 18 bytes, and the byte reads below (type at 2, depth at 16) lie
        // inside it.
        ASSERT_GT(c.sheet.size, 18u);
        EXPECT_EQ(c.sheet.data[2], c.imageType);
        EXPECT_EQ(c.sheet.data[16], 32);  // bits per pixel
        if (c.imageType == 2) {           // header, pixels, TGA 2.0 footer
            // Uncompressed sheets have a fixed size: 18 header bytes, four bytes per pixel and a
            // 26-byte footer. Run-length sheets vary in size, so they are not checked here.
            EXPECT_EQ(c.sheet.size, 18 + size_t(c.width) * c.height * 4 + 26);
        }
        DecodedSheet decoded(c.sheet);
        EXPECT_EQ(decoded.Width(), c.width);
        EXPECT_EQ(decoded.Height(), c.height);
        for (size_t i = 0; i < c.sheet.count; ++i) {
            const Art::SpriteRecord& r = c.sheet.rows[i];
            // insert sets .second to false when the name was already present.
            EXPECT_TRUE(names.insert(r.name).second) << r.name;
            // x1 and y1 are exclusive ends, so a sprite reaching the last column has x1 equal to
            // the width.
            EXPECT_LE(r.x1, int(c.width)) << r.name;
            EXPECT_LE(r.y1, int(c.height)) << r.name;
        }
    }
    // 18 + 256 * 256 * 4 + 26 = 262188 and 18 + 512 * 256 * 4 + 26 = 524332. The run-length
    // toolbar sheet has no fixed size to check.
    EXPECT_EQ(Sheet("widget").size, 262188u);
    EXPECT_EQ(Sheet("font").size, 524332u);
    EXPECT_EQ(Sheet("application").size, 262188u);
}

TEST(StoredSheets, EveryFramePaintsSomething)
{
    for (const char* sheetName : {"widget", "toolbar", "application"}) {
        const Art::StoredSheet& sheet = Sheet(sheetName);
        DecodedSheet decoded(sheet);
        for (size_t i = 0; i < sheet.count; ++i) {
            const Art::SpriteRecord& r = sheet.rows[i];
            if (r.x1 == r.x0) continue;  // the zero-width tool-bar background
            // Frame sizes stay as floats because the extent need not divide evenly by columns or
            // rows, and each frame's box is truncated to whole pixels below.
            const float fw = float(r.x1 - r.x0) / float(r.columns);
            const float fh = float(r.y1 - r.y0) / float(r.rows);
            for (uint32_t f = 0; f < r.columns * r.rows; ++f) {
                // Frames run left to right, then top to bottom. Frame f sits in column f % columns
                // and row f / columns, so with 4 columns frame 6 is column 2, row 1.
                const int x0 = int(r.x0 + float(f % r.columns) * fw);
                const int y0 = int(r.y0 + float(f / r.columns) * fh);
                bool painted = false;
                // Stops at the first pixel with non-zero alpha, so a frame passes if any of its
                // pixels is not fully transparent.
                for (int y = y0; y < int(y0 + fh) && !painted; ++y)
                    for (int x = x0; x < int(x0 + fw) && !painted; ++x)
                        painted = decoded.Pixel(x, y) >> 24 != 0;
                EXPECT_TRUE(painted) << r.name << " frame " << f;
            }
        }
    }
}

TEST(StoredSheets, TintedBarIsOpaqueWhiteWithAnEdgeAgainstBleeding)
{
    const Art::StoredSheet& widget = Sheet("widget");
    DecodedSheet decoded(widget);
    // The loops start one pixel before x0 and y0 and run through x1 and y1, so the bar must sit at
    // least one pixel inside the sheet for these reads to stay in range.
    const Art::SpriteRecord& bar = Row(widget, "ui/bar");
    // The 2 x 2 bar and the pixel ring around it, which linear filtering samples.
    for (int y = bar.y0 - 1; y < bar.y1 + 1; ++y)
        for (int x = bar.x0 - 1; x < bar.x1 + 1; ++x)
            EXPECT_EQ(decoded.Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST(StoredSheets, CaretAndSelectionShareOneOpaqueColour)
{
    // They share pixels and are stretched untinted: any other pixel would show as a seam.
    const Art::StoredSheet& widget = Sheet("widget");
    DecodedSheet decoded(widget);
    const Art::SpriteRecord& selection = Row(widget, "ui/editsel");
    // The selection's top-left pixel sets the reference colour, and every pixel of both sprites
    // must equal it.
    const uint32_t colour = decoded.Pixel(selection.x0, selection.y0);
    // The shared colour must be fully opaque.
    EXPECT_EQ(colour >> 24, 0xFFu);
    for (const char* name : {"ui/editcursor", "ui/editsel"}) {
        const Art::SpriteRecord& r = Row(widget, name);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                EXPECT_EQ(decoded.Pixel(x, y), colour) << name << " " << x << "," << y;
    }
}

// A frame of an evenly divided grid: its left, top, width and height.
struct FrameBox {
    int x, y, width, height;
};

// Integer division drops any remainder of the extent, so frames can be slightly smaller than the
// float frames used above. Numbering is the same: row by row.
FrameBox Frame(const Art::SpriteRecord& r, int frame)
{
    const int fw = (r.x1 - r.x0) / int(r.columns), fh = (r.y1 - r.y0) / int(r.rows);
    return {r.x0 + frame % int(r.columns) * fw, r.y0 + frame / int(r.columns) * fh, fw, fh};
}

// The colour in the middle of a frame's centre, tinted as the widget draws it.
uint32_t CentreColour(const char* sheetName, const char* sprite, int frame, uint32_t tint)
{
    const Art::StoredSheet& sheet = Sheet(sheetName);
    DecodedSheet decoded(sheet);
    const FrameBox f = Frame(Row(sheet, sprite), frame);
    // Decodes the sheet anew on each call, picks the frame's middle pixel with halves rounded
    // down, and applies the tint through test::Tinted.
    return test::Tinted(decoded.Pixel(f.x + f.width / 2, f.y + f.height / 2), tint);
}

TEST(StoredSheets, TextsReadOnTheBackgroundsTheyAreDrawnOn)
{
    // The colour table is read by name below, so it must be filled before any lookup.
    UI::InitColorTable();
    const uint32_t untinted = 0xFFFFFFFF;
    struct Case {
        const char* what;
        const char* text;  // a name of the colour table
        const char* sprite;
        int frame;
        const char* tint;  // a name of the colour table, or null: untinted
    } cases[] = {
        {"focused selected edit text", "editTextSelected", "ui/editsel", 0, nullptr},
        {"edit text", "editTextNormal", "ui/edit", 0, nullptr},
        {"disabled edit text", "editTextDisabled", "ui/edit", 1, nullptr},
        {"list row", "listTextNormal", "ui/list", 0, nullptr},
        {"list row under the mouse", "listTextHot", "ui/list", 0, nullptr},
        {"disabled list row", "listTextDisabled", "ui/list", 0, nullptr},
        {"group head", "listGroupNormal", "ui/list", 0, nullptr},
        {"disabled group head", "listGroupDisabled", "ui/list", 0, nullptr},
        // The selection box is tinted with the normal row colour.
        {"current row", "listTextSelected", "ui/listsel", 0, "listTextNormal"},
        {"current group head", "listGroupSelected", "ui/listsel", 0, "listTextNormal"},
    };
    for (const Case& c : cases) {
        const uint32_t background =
            CentreColour("widget", c.sprite, c.frame, c.tint ? UI::ColorTable[c.tint] : untinted);
        // Each text colour must reach a contrast ratio of at least 4.5 against the background it
        // is drawn on.
        EXPECT_GE(test::ContrastRatio(UI::ColorTable[c.text], background), 4.5) << c.what;
    }
}

TEST(StoredSheets, ListBackgroundAndSelectionBoxDiffer)
{
    UI::InitColorTable();
    const uint32_t list = CentreColour("widget", "ui/list", 0, 0xFFFFFFFF);
    const uint32_t box = CentreColour("widget", "ui/listsel", 0, UI::ColorTable["listTextNormal"]);
    // The selection box, tinted as it is drawn, must reach a ratio of at least 3 against the plain
    // list background.
    EXPECT_GE(test::ContrastRatio(list, box), 3.0);
}

TEST(StoredSheets, DisabledEditIsDimmerThanEnabledAndGrey)
{
    const Art::StoredSheet& widget = Sheet("widget");
    DecodedSheet decoded(widget);
    const Art::SpriteRecord& edit = Row(widget, "ui/edit");
    // The frame line at the middle of the left edge, enabled (frame 0) and disabled (frame 1).
    const FrameBox on = Frame(edit, 0), off = Frame(edit, 1);
    const uint32_t enabled = decoded.Pixel(on.x, on.y + on.height / 2);
    const uint32_t disabled = decoded.Pixel(off.x, off.y + off.height / 2);
    EXPECT_LT(test::RelativeLuminance(disabled), test::RelativeLuminance(enabled));
    for (uint32_t line : {enabled, disabled}) {
        // Red is the low byte, then green and blue, per Pixel's layout. A spread under 24 between
        // the largest and smallest channel counts as grey.
        const int r = line & 0xFF, g = line >> 8 & 0xFF, b = line >> 16 & 0xFF;
        EXPECT_LT(std::max({r, g, b}) - std::min({r, g, b}), 24) << std::hex << line;
    }
}

TEST(StoredSheets, ConnectAndStopButtonsShowAGlyphInEveryState)
{
    const Art::StoredSheet& application = Sheet("application");
    DecodedSheet decoded(application);
    for (const char* name : {"orv/button/connect", "orv/button/stop"}) {
        const Art::SpriteRecord& r = Row(application, name);
        for (int i = 0; i < int(r.columns * r.rows); ++i) {
            const FrameBox f = Frame(r, i);
            const uint32_t glyph = decoded.Pixel(f.x + f.width / 2, f.y + f.height / 2);
            // The face is sampled a fifth of the way in from the left edge at mid height, away
            // from the centred glyph. A 40-wide frame puts it at x + 8, against the glyph at x +
            // 20.
            const uint32_t face = decoded.Pixel(f.x + f.width / 5, f.y + f.height / 2);
            EXPECT_GE(test::ContrastRatio(glyph, face), 2.5) << name << " frame " << i;
        }
    }
}

// The pixel beyond a centre's edge (skipped off the sheet) against the edge pixel.
void ExpectSamePixel(const DecodedSheet& sheet, std::pair<int, int> beyond,
                     std::pair<int, int> edge, const char* side)
{
    const auto [x, y] = beyond;
    // Only the pixel beyond the edge is range-checked, because the edge pixel always lies inside
    // the centre the caller passes.
    if (x < 0 || y < 0 || x >= int(sheet.Width()) || y >= int(sheet.Height())) return;
    EXPECT_EQ(sheet.Pixel(x, y), sheet.Pixel(edge.first, edge.second))
        << side << " " << x << "," << y;
}

TEST(StoredSheets, StretchedCentresMeetTheirBordersWithoutASeam)
{
    // A stretched centre samples half a texel beyond its edge, over half the stretch: what
    // lies there must be the centre's own edge. "ui/rect" is an outline; its centre is never
    // drawn.
    for (const char* sheetName : {"widget", "toolbar", "application"}) {
        const Art::StoredSheet& sheet = Sheet(sheetName);
        DecodedSheet decoded(sheet);
        for (size_t i = 0; i < sheet.count; ++i) {
            const Art::SpriteRecord& r = sheet.rows[i];
            const Art::SpriteMargins& m = r.margins;
            // A sprite with no margin is not a nine-patch and has no stretched centre to check.
            if (!(m.left || m.top || m.right || m.bottom) || std::string(r.name) == "ui/rect")
                continue;
            const float fw = float(r.x1 - r.x0) / float(r.columns);
            const float fh = float(r.y1 - r.y0) / float(r.rows);
            for (uint32_t f = 0; f < r.columns * r.rows; ++f) {
                // The centre as the atlas cuts it; a zero-width grid gives a backward one.
                const float cx = r.x0 + float(f % r.columns) * fw + float(m.left);
                const float cy = r.y0 + float(f / r.columns) * fh + float(m.top);
                const float cw = fw - float(m.left + m.right), ch = fh - float(m.top + m.bottom);
                // min and max order the ends, so a negative width still gives a forward range. For
                // example, cx 10 with cw -4 gives x0 6 and x1 10, with x1 exclusive.
                const int x0 = int(std::min(cx, cx + cw)), x1 = int(std::max(cx, cx + cw));
                const int y0 = int(std::min(cy, cy + ch)), y1 = int(std::max(cy, cy + ch));
                // A centre truncated to no width or no height has no interior to compare; the
                // zero-size test below covers those sprites.
                if (x1 == x0 || y1 == y0) continue;
                SCOPED_TRACE(std::string(r.name) + " frame " + std::to_string(f));
                for (int y = y0; y < y1; ++y) {
                    // Compares the column just outside each side with the centre's own outermost
                    // column, row by row. The loop below does the same for the top and bottom
                    // rows.
                    ExpectSamePixel(decoded, {x0 - 1, y}, {x0, y}, "left");
                    ExpectSamePixel(decoded, {x1, y}, {x1 - 1, y}, "right");
                }
                for (int x = x0; x < x1; ++x) {
                    ExpectSamePixel(decoded, {x, y0 - 1}, {x, y0}, "top");
                    ExpectSamePixel(decoded, {x, y1}, {x, y1 - 1}, "bottom");
                }
            }
        }
    }
}

TEST(StoredSheets, ZeroSizeCentresSampleMatchingBorders)
{
    // The centre of these nine-patches lies on the boundary of their two border pieces:
    // both sides must be alike for the stretched centre to show the sprite's colour.
    struct Case {
        const char* sheet;
        const char* sprite;
        bool vertical;  // the two pieces lie above each other
    } cases[] = {{"widget", "ui/vsplit", true},
                 {"widget", "ui/hsplit", false},
                 {"application", "orv/hprompt", true},
                 {"application", "orv/vprompt", false},
                 {"toolbar", "orv/toolbar/background", false}};
    for (const Case& c : cases) {
        const Art::StoredSheet& sheet = Sheet(c.sheet);
        DecodedSheet decoded(sheet);
        const Art::SpriteRecord& r = Row(sheet, c.sprite);
        // Each frame's first row is compared with its last row across the sprite's width, since
        // the two border pieces meet there.
        if (c.vertical) {
            const int fh = (r.y1 - r.y0) / int(r.rows);
            for (int y = r.y0; y < r.y1; y += fh)
                for (int x = r.x0; x < r.x1; ++x)
                    EXPECT_EQ(decoded.Pixel(x, y), decoded.Pixel(x, y + fh - 1)) << c.sprite;
        } else {
            // A zero-width record has its pieces on both sides of x0. The box starts margins.right
            // to the left and is margins.left + margins.right wide, so x0 100 with both margins 3
            // compares columns 97 and 102.
            const int left = r.x1 == r.x0 ? r.x0 - r.margins.right : r.x0;
            const int fw =
                r.x1 == r.x0 ? r.margins.left + r.margins.right : (r.x1 - r.x0) / int(r.columns);
            // Steps one frame width at a time across all columns and compares each frame's first
            // column with its last.
            for (int x = left; x < left + fw * int(r.columns); x += fw)
                for (int y = r.y0; y < r.y1; ++y)
                    EXPECT_EQ(decoded.Pixel(x, y), decoded.Pixel(x + fw - 1, y)) << c.sprite;
        }
    }
}

}  // namespace

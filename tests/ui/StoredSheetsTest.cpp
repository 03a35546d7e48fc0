#include "resources/StoredSheets.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct SheetCase {
    const char* name;
    const Art::StoredSheet& sheet;
    size_t rows;
    uint32_t width, height;
    uint8_t imageType;  // 2 uncompressed, 10 run-length encoded
};

const SheetCase kSheets[] = {
    {"widget", Art::WidgetSheet(), 33, 256, 256, 2},
    {"font", Art::FontSheet(), 3, 512, 256, 2},
    {"toolbar", Art::ToolbarSheet(), 12, 256, 512, 10},
    {"application", Art::ApplicationSheet(), 23, 256, 256, 2},
};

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
        const uint8_t* p = image_->GetPixels() + (size_t(y) * Width() + size_t(x)) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

private:
    std::shared_ptr<UI::Image> image_;
};

const Art::StoredSheet& Sheet(const char* name)
{
    for (const SheetCase& c : kSheets)
        if (std::string(c.name) == name) return c.sheet;
    throw std::logic_error(name);
}

const UI::SpriteRecord& Row(const Art::StoredSheet& sheet, const char* name)
{
    for (size_t i = 0; i < sheet.count; ++i)
        if (std::string(sheet.rows[i].name) == name) return sheet.rows[i];
    throw std::logic_error(name);
}

TEST(StoredSheets, FormatsAndTablesAsTheProgramExpects)
{
    std::set<std::string> names;
    for (const SheetCase& c : kSheets) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sheet.count, c.rows);
        ASSERT_GT(c.sheet.size, 18u);
        EXPECT_EQ(c.sheet.data[2], c.imageType);
        EXPECT_EQ(c.sheet.data[16], 32);  // bits per pixel
        if (c.imageType == 2) {           // header, pixels, TGA 2.0 footer
            EXPECT_EQ(c.sheet.size, 18 + size_t(c.width) * c.height * 4 + 26);
        }
        DecodedSheet decoded(c.sheet);
        EXPECT_EQ(decoded.Width(), c.width);
        EXPECT_EQ(decoded.Height(), c.height);
        for (size_t i = 0; i < c.sheet.count; ++i) {
            const UI::SpriteRecord& r = c.sheet.rows[i];
            EXPECT_TRUE(names.insert(r.name).second) << r.name;
            EXPECT_LE(r.x1, int(c.width)) << r.name;
            EXPECT_LE(r.y1, int(c.height)) << r.name;
        }
    }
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
            const UI::SpriteRecord& r = sheet.rows[i];
            if (r.x1 == r.x0) continue;  // the zero-width tool-bar background
            const float fw = float(r.x1 - r.x0) / float(r.columns);
            const float fh = float(r.y1 - r.y0) / float(r.rows);
            for (uint32_t f = 0; f < r.columns * r.rows; ++f) {
                const int x0 = int(r.x0 + float(f % r.columns) * fw);
                const int y0 = int(r.y0 + float(f / r.columns) * fh);
                bool painted = false;
                for (int y = y0; y < int(y0 + fh) && !painted; ++y)
                    for (int x = x0; x < int(x0 + fw) && !painted; ++x)
                        painted = decoded.Pixel(x, y) >> 24 != 0;
                EXPECT_TRUE(painted) << r.name << " frame " << f;
            }
        }
    }
}

TEST(StoredSheets, TintedSpritesAreOpaqueWhiteWithAnEdgeAgainstBleeding)
{
    const Art::StoredSheet& widget = Sheet("widget");
    DecodedSheet decoded(widget);
    const UI::SpriteRecord& bar = Row(widget, "ui/bar");
    // The 2 x 2 bar and the pixel ring around it, which linear filtering samples.
    for (int y = bar.y0 - 1; y < bar.y1 + 1; ++y)
        for (int x = bar.x0 - 1; x < bar.x1 + 1; ++x)
            EXPECT_EQ(decoded.Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    for (const char* name : {"ui/editcursor", "ui/editsel"}) {
        const UI::SpriteRecord& r = Row(widget, name);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                EXPECT_EQ(decoded.Pixel(x, y), 0xFFFFFFFFu) << name << " " << x << "," << y;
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
        const UI::SpriteRecord& r = Row(sheet, c.sprite);
        if (c.vertical) {
            const int fh = (r.y1 - r.y0) / int(r.rows);
            for (int y = r.y0; y < r.y1; y += fh)
                for (int x = r.x0; x < r.x1; ++x)
                    EXPECT_EQ(decoded.Pixel(x, y), decoded.Pixel(x, y + fh - 1)) << c.sprite;
        } else {
            const int left = r.x1 == r.x0 ? r.x0 - r.margins.right : r.x0;
            const int fw =
                r.x1 == r.x0 ? r.margins.left + r.margins.right : (r.x1 - r.x0) / int(r.columns);
            for (int x = left; x < left + fw * int(r.columns); x += fw)
                for (int y = r.y0; y < r.y1; ++y)
                    EXPECT_EQ(decoded.Pixel(x, y), decoded.Pixel(x + fw - 1, y)) << c.sprite;
        }
    }
}

}  // namespace

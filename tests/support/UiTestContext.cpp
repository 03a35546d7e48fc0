/*
 * Builds a UI::Context for headless tests. The constructor hands the context a setup callback that
 * loads the built-in sprites, the two desktop sheets when asked, and one FixedGlyphRender per
 * kProgramFonts entry; each rasteriser is also kept by name so Rasteriser can return it later.
 * Attach and Detach plug the RecordingRender in and out, and attached_ makes a repeated call do
 * nothing; the destructor detaches. Paint clears the recording, opens a frame and paints one
 * container.
 */
#include "tests/support/UiTestContext.h"

#include "app/AppSheets.h"
#include "ui/DrawContext.h"

#include <cstring>

namespace test {

const FontSpec kProgramFonts[9] = {
    {"ui/font/main", 14, false, nullptr},
    {"ui/font/main_unicode", 14, false, nullptr},
    {"ui/font/main_bold", 14, true, nullptr},
    {"ui/font/main_bold_unicode", 14, true, nullptr},
    {"ui/font/subtitle", 16, true, nullptr},
    {"ui/font/fixed", 14, false, nullptr},
    {"ui/font/title", 18, true, nullptr},
    {"orv/font/status_badges", 11, false, nullptr},
    {"orv/font/big_numbers", 40, false, L"0123456789.-"},
};

UiTestContext::UiTestContext(const Options& options)
{
    context_ = std::make_unique<UI::Context>(&system, [&](UI::Context& context) {
        context.LoadBuiltinSprites();
        if (options.desktopSheets) {
            for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()})
                context.GetSpriteAtlas().AddSheet(
                    UI::CreateTgaImageFromMemory(sheet->data, sheet->size), sheet->rows,
                    sheet->count);
        }
        // With fonts off, no rasteriser is kept and Rasteriser returns null for every name.
        if (!options.fonts) return;
        for (const FontSpec& spec : kProgramFonts) {
            auto rasteriser = std::make_shared<FixedGlyphRender>(spec.pixelSize);
            // The pointer is stored as well as registered so a test can reach the same rasteriser
            // the font draws with.
            rasterisers_.emplace_back(spec.name, rasteriser);
            context.GetFontRegistry().CreateFont(spec.name, rasteriser, spec.preload);
        }
    });
    if (options.attachRender) Attach();
}

UiTestContext::~UiTestContext()
{
    Detach();
}

FixedGlyphRender* UiTestContext::Rasteriser(const char* name)
{
    for (auto& [fontName, rasteriser] : rasterisers_)
        if (fontName == name) return rasteriser.get();
    return nullptr;
}

void UiTestContext::Attach()
{
    if (attached_) return;
    context_->AttachRenderer(&render);
    attached_ = true;
}

const std::vector<RecordingRender::Quad>& UiTestContext::Paint(UI::Container& container)
{
    // Clearing first makes the result hold only this painting; it is a reference into
    // render.quads, so the next Paint overwrites it.
    render.ClearDrawing();
    UI::DrawContext dc(*context_);
    dc.BeginFrame();
    container.OnPaint(dc);
    return render.quads;
}

void UiTestContext::Detach()
{
    if (!attached_) return;
    context_->AttachRenderer(nullptr);
    attached_ = false;
}

}  // namespace test

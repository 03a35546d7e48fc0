#pragma once
// The context helper of the headless UI kit: a UI::Context over a FakeSystemLayer with the
// four stored sheets registered (the toolkit's and the desktop program's) and every font
// name the program registers, each over a FixedGlyphRender of the program's pixel size, and
// a RecordingRender attached. Views and widgets run against it without X or GL.
#include "tests/support/FakeSystemLayer.h"
#include "tests/support/FixedGlyphRender.h"
#include "tests/support/RecordingRender.h"
#include "ui/Context.h"

#include <memory>

namespace test {

struct FontSpec {
    const char* name;
    int pixelSize;
    bool bold;
    const wchar_t* preload;  // null: U+0020 to U+007F
};

// The program's fonts, in the order it registers them.
extern const FontSpec kProgramFonts[9];

class UiTestContext {
public:
    struct Options {
        bool desktopSheets = true;  // also the tool-bar and application sheets ("orv/...")
        bool fonts = true;          // every name of kProgramFonts
        bool attachRender = true;   // the RecordingRender attached at once
    };

    UiTestContext() : UiTestContext(Options()) {}
    explicit UiTestContext(const Options& options);
    ~UiTestContext();
    UiTestContext(const UiTestContext&) = delete;
    UiTestContext& operator=(const UiTestContext&) = delete;

    UI::Context& Context() { return *context_; }
    UI::SpriteAtlas& Atlas() { return context_->GetSpriteAtlas(); }
    UI::Font* Font(const char* name) { return context_->GetFontRegistry().Find(name); }
    // The fixed rasteriser behind a registered font (null for other names).
    FixedGlyphRender* Rasteriser(const char* name);
    void Attach();
    void Detach();
    // One painting of the container alone (its OnPaint at the window origin, no children)
    // after forgetting what was drawn before; what it drew.
    const std::vector<RecordingRender::Quad>& Paint(UI::Container& container);

    FakeSystemLayer system;
    RecordingRender render;

private:
    std::unique_ptr<UI::Context> context_;
    std::vector<std::pair<std::string, std::shared_ptr<FixedGlyphRender>>> rasterisers_;
    bool attached_ = false;
};

}  // namespace test

/*
 * Builds the "Keyboard Shortcuts" dialog once, in its constructor. A visitor collects the text
 * entries of the app config's hotkeys table that have a non-empty description into two
 * newline-joined strings, so line k of the key column and line k of the description column belong
 * to the same entry. The two Text children split the dialog at its middle, with kMargin on each
 * side, and do not wrap, which keeps the lines paired.
 */
#include "views/HotkeysDisplay.h"

#include "config/Utf8.h"
#include "settings/AppConfig.h"
#include "ui/DrawContext.h"
#include "ui/FontRegistry.h"

namespace {

constexpr float kWidth = 450;
constexpr float kHeight = 300;
constexpr float kMargin = 20;

// The name and description of every described text entry, in name order, one per line.
class DescribedHotkeys : public Config::ITableVisitor {
public:
    bool Visit(Config::IVar* var, const char* name) override
    {
        // Read only: looking a description up must not declare anything in the table.
        if (var->GetType() != Config::VarString) return true;
        const wchar_t* description = var->GetDescription();
        // Entries without a description are left out of both columns, so the pairing of lines
        // holds.
        if (!description || !*description) return true;
        // Newlines go before every entry but the first, so there is no trailing blank line.
        if (!first_) {
            keys += L'\n';
            descriptions += L'\n';
        }
        first_ = false;
        keys += Utf8::ToWide(name);
        descriptions += description;
        return true;
    }

    std::wstring keys;
    std::wstring descriptions;

private:
    bool first_ = true;
};

}  // namespace

UI::Handle<HotkeysDisplay> HotkeysDisplay::Create(const UI::AllocationInfo& alloc)
{
    return UI::MakeHandle<HotkeysDisplay>(alloc);
}

HotkeysDisplay::HotkeysDisplay(const UI::AllocationInfo& alloc)
    : UI::Dialog(alloc),
      descriptions_(UI::Text::Create(alloc, L"", UI::kAlignTopRight, 0, 0)),
      keys_(UI::Text::Create(alloc, L"", UI::kAlignTopLeft, 0, 0))
{
    AddChild(keys_);
    AddChild(descriptions_);
    SetTitleFont(GetFontRegistry().Find("ui/font/title"));
    SetOuterSize(kWidth, kHeight);
    SetText(L"Keyboard Shortcuts");
    SetMovable(false);

    DescribedHotkeys hotkeys;
    // Without a hotkeys table both columns stay empty.
    if (Config::Table* table = TheAppConfig.hotkeys) table->ForEach(&hotkeys);

    const float w = GetSize().x, h = GetSize().y;
    // The size read after SetOuterSize is used. Example: with w = 400, each column is 160 wide,
    // the descriptions span x 20 to 180, and the keys start at 220.
    const float columnWidth = w / 2 - 2 * kMargin, columnHeight = h - 2 * kMargin;
    descriptions_->SetText(hotkeys.descriptions);
    descriptions_->SetPosition(kMargin, kMargin);
    descriptions_->SetOuterSize(columnWidth, columnHeight);
    // Wrapping would split a long line and shift every later line out of step with the other
    // column.
    descriptions_->SetWordWrap(false);
    keys_->SetText(hotkeys.keys);
    keys_->SetPosition(w / 2 + kMargin, kMargin);
    keys_->SetOuterSize(columnWidth, columnHeight);
    keys_->SetWordWrap(false);
}

/*
 * Keeps the edited text laid out as a table of pen positions, one per character boundary, which
 * hit testing, scrolling, selection painting and the caret all read. The anchor and caret are
 * stored raw, and -1 or anything past the end resolves to the text's length at each read, so they
 * follow the end as the text grows. Text changes reach OnTextChanged, which lays the text out
 * again and reports through OnChange; ReplaceSelection suppresses that step so that it can place
 * the caret first and report once. Keys, characters and mouse drags all end in SetSelection or
 * ReplaceSelection.
 */
#include "ui/Edit.h"

#include "ui/ColorTable.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/ISystemLayer.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/TextDirection.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace UI {
namespace {

// Letter codes are taken to run in alphabetical order from kKeyA.
constexpr int kKeyC = kKeyA + 2;
constexpr int kKeyV = kKeyA + 21;
constexpr int kKeyX = kKeyA + 23;
// Only Shift, Control and Alt are compared; any other modifier bits are ignored by the tests
// below.
constexpr int kModifierMask = kModifierShift | kModifierControl | kModifierAlt;

bool ShiftOnly(int modifiers)
{
    return (modifiers & kModifierMask) == kModifierShift;
}

bool ControlOnly(int modifiers)
{
    return (modifiers & kModifierMask) == kModifierControl;
}

bool NoModifier(int modifiers)
{
    return (modifiers & kModifierMask) == 0;
}

}  // namespace

Handle<Edit> Edit::Create(const AllocationInfo& alloc, float x, float y, float width)
{
    Handle<Edit> edit = MakeHandle<Edit>(alloc);
    edit->SetPosition(x, y);
    edit->SetSize(width, edit->GetSize().y);
    return edit;
}

Edit::Edit(const AllocationInfo& alloc)
    : Window(alloc),
      caretSprite_(GetSpriteAtlas().Find("ui/editcursor")),
      selectionSprite_(GetSpriteAtlas().Find("ui/editsel")),
      caretWidth_(GetSpriteAtlas().GetFrame(caretSprite_, 0).width)
{
    SetSprite(GetSpriteAtlas().Find("ui/edit"), 0, kAllFromSprite);
    SetSize(GetSize().x, GetLineHeight());
    SetSelection(0, 0);
}

Edit::~Edit() = default;

int Edit::Resolve(int32_t position) const
{
    const uint32_t length = uint32_t(GetText().size());
    // The unsigned cast sends every negative value past the length too: with 5 characters, -1 and
    // 7 both give 5, and 3 gives 3.
    return uint32_t(position) > length ? int(length) : int(position);
}

int Edit::GetSelectionStart() const
{
    return std::min(GetAnchor(), GetCaret());
}

int Edit::GetSelectionEnd() const
{
    return std::max(GetAnchor(), GetCaret());
}

std::wstring Edit::GetSelectedText() const
{
    return GetText().substr(size_t(GetSelectionStart()), size_t(GetSelectionLength()));
}

bool Edit::IsCaretVisible() const
{
    // Shown for the first half of each second since the reset: at 1.3 seconds it shows, at 1.7 it
    // hides.
    return std::fmod(blink_, 1.0f) < 0.5f;
}

void Edit::SetSelection(int anchor, int caret)
{
    const int length = GetTextLength();
    // Positions past the end are stored as -1 so they keep following the end; negative inputs are
    // stored as given and resolve to the end as well.
    anchor_ = anchor <= length ? anchor : -1;
    caret_ = caret <= length ? caret : -1;
    // Any selection change restarts the blink, so the caret shows at once.
    blink_ = 0;
    if (length == 0) return;
    const float x = Boundary(caret_);
    const float d = x - boundaries_[size_t(firstVisible_)];
    const float width = GetSize().x;
    if (d <= width - kScrollMargin && d >= kScrollMargin) return;
    // An estimate for characters of equal width that puts the caret at 30 % of the width.
    const float textWidth = boundaries_.back();
    // With 50 characters over 400 pixels, a width of 100 and the caret at x = 200: 50 x 170 / 400
    // = 21.25 gives 21, whose boundary at 168 puts the caret 32 pixels in.
    firstVisible_ =
        textWidth > 0 ? int32_t(float(length) * std::max(x - 0.3f * width, 0.0f) / textWidth) : 0;
}

int Edit::HitTest(float x) const
{
    const float at = x + boundaries_[size_t(firstVisible_)];
    if (at >= boundaries_.back()) return -1;
    if (at <= 0) return 0;
    size_t lo = 0, hi = boundaries_.size() - 1;
    while (hi - lo > 1) {
        const size_t middle = (lo + hi) / 2;
        if (boundaries_[middle] <= at)
            lo = middle;
        else
            hi = middle;
    }
    // Ties go to the right-hand boundary: between boundaries 8 and 16, at = 11 picks 8's index and
    // at = 12 picks 16's.
    const size_t nearest = boundaries_[lo] + boundaries_[hi] > 2 * at ? lo : hi;
    return nearest == size_t(GetTextLength()) ? -1 : int(nearest);
}

void Edit::ReplaceSelection(const std::wstring& text)
{
    const size_t start = size_t(GetSelectionStart()), end = size_t(GetSelectionEnd());
    const std::wstring& old = GetText();
    const std::wstring replaced = old.substr(0, start) + text + old.substr(end);
    // replacing_ keeps OnTextChanged from re-applying the old positions and reporting, so the
    // caret is placed first and OnChange runs once.
    replacing_ = true;
    SetText(replaced);
    replacing_ = false;
    // Typing at a stored end (-1) lands past the new end, so the caret keeps following it.
    const int p = std::min(Resolve(anchor_), Resolve(caret_)) + int(text.size());
    SetSelection(p, p);
    ReportChange();
}

void Edit::ReportChange()
{
    if (!OnChange) return;
    const auto callback = OnChange;  // may destroy the edit
    callback();
}

void Edit::LayOut()
{
    Font* font = GetFont();
    layout_ = font ? font->LayoutText(GetText()) : TextLayout();
    boundaries_.assign(1, 0.0f);
    for (const GlyphQuad& quad : layout_.quads) boundaries_.push_back(quad.penAfter);
    // Boundary i + 1 is the pen after quad i; padding repeats the last pen when there are fewer
    // quads than characters, and extra quads are cut off. Without a font every boundary is 0.
    boundaries_.resize(GetText().size() + 1, boundaries_.back());
}

void Edit::OnTextChanged()
{
    LayOut();
    // boundaries_ has length + 1 entries, so the scroll position may equal the length but go no
    // further.
    firstVisible_ = std::min(firstVisible_, int32_t(GetTextLength()));
    if (replacing_) return;
    // Applied again so that a stored position past the shortened text becomes -1, and the scroll
    // follows the caret.
    SetSelection(anchor_, caret_);
    ReportChange();
}

void Edit::OnFontChanged(Font* font)
{
    LayOut();
    SetSize(GetSize().x, font ? font->GetLineHeight() : 0.0f);
}

float Edit::GetFloat() const
{
    std::wistringstream in(GetText());
    float value = 0;
    in >> value;
    return value;
}

int Edit::GetInt() const
{
    std::wistringstream in(GetText());
    int value = 0;
    in >> value;
    return value;
}

void Edit::SetFloat(float value)
{
    std::wostringstream out;
    // The default precision prints 3.14159265 as 3.14159; SetText then lays the text out and
    // reports the change.
    out << double(value);
    SetText(out.str());
}

void Edit::SetInt(int value)
{
    std::wostringstream out;
    out << value;
    SetText(out.str());
}

int Edit::GetCursor(float, float)
{
    return kTextCursor;
}

bool Edit::HoldsCapture() const
{
    const WindowManager* manager = GetWindowManager();
    return manager && manager->GetCapture() == this;
}

bool Edit::IsFocused() const
{
    const WindowManager* manager = GetWindowManager();
    return manager && manager->GetFocus() == this;
}

bool Edit::OnMouseDown(int, int button, int clicks, float x, float)
{
    WindowManager* manager = GetWindowManager();
    // A single click of button 1 captures the mouse for drag selection and collapses the selection
    // at the hit (a hit past the end gives -1, the following end); a double click selects
    // everything. Any button then focuses the edit, and the press is always taken.
    if (button == 1 && clicks == 1) {
        if (manager) manager->SetCapture(this);
        const int i = HitTest(x);
        SetSelection(i, i);
    } else if (button == 1 && clicks == 2) {
        SetSelection(0, -1);
    }
    if (manager) manager->SetFocus(this);
    return true;
}

void Edit::OnMouseUp(int, int button, bool, float, float)
{
    if (button == 1 && HoldsCapture()) GetWindowManager()->SetCapture(nullptr);
}

bool Edit::OnMouseMove(int, float x, float)
{
    // While captured, the anchor stays put and the caret follows the pointer.
    if (HoldsCapture()) SetSelection(GetAnchor(), HitTest(x));
    return true;
}

void Edit::OnFocusChanged(bool focused)
{
    // Dropping the subscription stops the ticks; a new one is taken only on gaining focus.
    tick_.reset();
    blink_ = 0;
    if (!focused) return;
    if (WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void Edit::OnTick(float seconds)
{
    blink_ += seconds;
}

bool Edit::OnChar(int code)
{
    const wchar_t c = wchar_t(code);
    // Refused characters return false so that the containers above can take them.
    if (c == L'\t' || !IsPrintableChar(c)) return false;
    ReplaceSelection(std::wstring(1, c));
    return true;
}

void Edit::Copy()
{
    if (ISystemLayer* system = GetSystemLayer()) system->SetClipboardText(GetSelectedText());
}

void Edit::Paste()
{
    if (ISystemLayer* system = GetSystemLayer()) ReplaceSelection(system->GetClipboardText());
}

void Edit::Cut()
{
    Copy();
    ReplaceSelection(std::wstring());
}

bool Edit::OnKeyDown(int code, int modifiers)
{
    const int a = GetAnchor(), c = GetCaret(), length = GetTextLength();
    const bool selection = a != c;
    switch (code) {
    case kKeyBackspace:
        // With no selection the anchor moves one to the left, so the character before the caret
        // goes; at position 0 nothing is deleted, yet OnChange still runs.
        if (!selection) SetSelection(std::max(a - 1, 0), c);
        ReplaceSelection(std::wstring());
        return true;
    case kKeySpace:
        return true;  // the character comes through OnChar
    case kKeyEnd:
    case kKeyHome: {
        const int to = code == kKeyEnd ? -1 : 0;
        if (ShiftOnly(modifiers))
            SetSelection(a, to);
        else if (NoModifier(modifiers))
            SetSelection(to, to);
        else
            return false;
        return true;
    }
    case kKeyLeft:
        // Without Shift, an existing selection collapses to its start rather than the caret
        // moving.
        if (ShiftOnly(modifiers))
            SetSelection(a, std::max(c - 1, 0));
        else if (selection)
            SetSelection(GetSelectionStart(), GetSelectionStart());
        else
            SetSelection(std::max(c - 1, 0), std::max(c - 1, 0));
        return true;
    case kKeyRight:
        if (ShiftOnly(modifiers))
            SetSelection(a, std::min(c + 1, length));
        else if (selection)
            SetSelection(GetSelectionEnd(), GetSelectionEnd());
        else
            SetSelection(std::min(c + 1, length), std::min(c + 1, length));
        return true;
    case kKeyInsert:
        if (ShiftOnly(modifiers))
            Paste();
        else if (ControlOnly(modifiers))
            Copy();
        else
            return false;
        return true;
    case kKeyDelete:
        if (ShiftOnly(modifiers) && selection) {
            Cut();
            return true;
        }
        if (!selection) {
            if (ShiftOnly(modifiers))
                SetSelection(std::max(a - 1, 0), c);  // the character before the caret
            else
                SetSelection(a, c + 1);  // the one after it; nothing at the end
        }
        ReplaceSelection(std::wstring());
        return true;
    case kKeyA:
        if (!ControlOnly(modifiers)) return false;
        SetSelection(0, -1);
        return true;
    case kKeyC:
        if (!ControlOnly(modifiers)) return false;
        Copy();  // also an empty selection: the clipboard becomes empty
        return true;
    case kKeyV:
        if (!ControlOnly(modifiers)) return false;
        Paste();
        return true;
    case kKeyX:
        if (!ControlOnly(modifiers) || !selection) return false;
        Cut();
        return true;
    default:
        return false;
    }
}

void Edit::OnEnabledChanged(bool state, bool)
{
    // Frame 0 of the background and border layers when enabled, frame 1 otherwise; disabling also
    // drops the selection.
    if (LooksEnabled(state)) {
        SetSprite(0, 0, kBackgroundLayer | kBorderLayer | kSetFrame);
        return;
    }
    SetSelection(0, 0);
    SetSprite(0, 1, kBackgroundLayer | kBorderLayer | kSetFrame);
}

void Edit::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    const Vec2 size = GetSize();
    // Everything the edit draws is clipped to its client size.
    dc.PushClip({0, 0}, size);
    bool iconClip = false;
    if (icon_ != 0) {
        const SpriteFrame f = GetSpriteAtlas().GetFrame(icon_, 0);
        // The icon is centred vertically and kept the same margin from the right: a height of 20
        // and a 12-pixel icon give m = 4, with the icon at size.x - 16.
        const float m = std::floor((size.y - f.height) * 0.5f);
        dc.DrawSprite(icon_, kIconTint, 0, {size.x - f.width - m, m}, {f.width, f.height});
        // The text never runs under the icon.
        dc.PushClip({0, 0}, {size.x - 2 * m - f.width - GetBorderRight(), size.y});
        iconClip = true;
    }
    // The pen position of the first visible character, subtracted from every boundary to scroll.
    const float scroll = boundaries_[size_t(firstVisible_)];
    const bool focused = IsFocused();
    if (GetAnchor() != GetCaret()) {
        const float left = std::min(Boundary(anchor_), Boundary(caret_)) - scroll;
        const Vec2 at{left, 0};
        const Vec2 extent{std::fabs(Boundary(caret_) - Boundary(anchor_)), size.y};
        // A focused selection is the plain centre sprite; an unfocused one adds the border pieces
        // and a faint tinted centre.
        if (focused) {
            dc.DrawSprite(selectionSprite_, kUntinted, 0, at, extent);
        } else {
            dc.DrawNinePatch(selectionSprite_, kUntinted, 0, at, extent);
            dc.DrawSprite(selectionSprite_, kUnfocusedSelectionTint, 0, at, extent);
        }
    }
    PaintText(dc, scroll, focused);
    // The caret stands one pixel left of its boundary, but never left of the client edge.
    if (focused && IsCaretVisible())
        dc.DrawSprite(caretSprite_, kUntinted, 0,
                      {std::max(Boundary(caret_) - scroll - 1, 0.0f), 0}, {caretWidth_, size.y});
    if (iconClip) dc.PopClip();
    dc.PopClip();
}

void Edit::PaintText(DrawContext& dc, float scroll, bool focused)
{
    const std::wstring& text = GetText();
    Font* font = GetFont();
    if (text.empty()) {
        // Beside the caret, which stands at the start of the empty text.
        dc.DrawText(font, HintColor(), tag_, kAlignTopLeft, caretWidth_ + kHintGap, 0);
        return;
    }
    const uint32_t color = ColorTable[IsEnabledInTree() ? "editTextNormal" : "editTextDisabled"];
    const size_t start = size_t(GetSelectionStart()), end = size_t(GetSelectionEnd());
    const size_t first = size_t(firstVisible_);
    // Characters before the first visible one are skipped; when the selection starts before it,
    // the selected part begins left of the edge and the clip cuts it.
    if (first < start)
        dc.DrawText(font, color, text.substr(first, start - first), kAlignTopLeft, 0, 0);
    dc.DrawText(font, focused ? ColorTable["editTextSelected"] : color,
                text.substr(start, end - start), kAlignTopLeft, boundaries_[start] - scroll, 0);
    dc.DrawText(font, color, text.substr(end), kAlignTopLeft, boundaries_[end] - scroll, 0);
}

// The table's faint hint colour on the edit's own fill, lifted until it reads there when that
// fill is an opaque untinted one (what a see-through or tinted fill shows is not known here).
uint32_t Edit::HintColor() const
{
    const uint32_t hint = ColorTable["editTextHint"];
    // No background sprite (-1), a hidden background or a tinted one leaves the hint as the table
    // gives it.
    if (backgroundSprite_ == -1 || !backgroundShown_ || backgroundColor_ != kUntinted) return hint;
    const uint32_t fill = GetSpriteAtlas().GetCentreColor(int(backgroundSprite_), backgroundFrame_);
    // The top byte of the 0xAABBGGRR fill is its alpha; the hint is lifted only against a fully
    // opaque fill.
    return fill >> 24 == 0xFF ? ReadableOn(hint, fill) : hint;
}

}  // namespace UI

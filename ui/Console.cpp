#include "ui/Console.h"

#include "ui/Colors.h"
#include "ui/ConsoleBuffer.h"
#include "ui/ConsoleHistory.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace UI {

Handle<Console> Console::Create(const AllocationInfo& alloc, IConsoleBuffer* buffer, float x,
                                float y, float width, float height)
{
    Handle<Console> console = MakeHandle<Console>(alloc);
    console->SetPosition(x, y);
    console->SetSize(width, height);
    console->SetBuffer(buffer);
    return console;
}

Console::Console(const AllocationInfo& alloc)
    : Window(alloc),
      edit_(Edit::Create(alloc, 0, 0, 0)),
      bar_(ScrollBarVertical::Create(alloc, 0, 0, 0))
{
    AddChild(edit_);
    AddChild(bar_);
    edit_->SetBackgroundColor(kEditTint);
    edit_->SetBorderColor(kEditTint);
    edit_->OnChange = [this] { FilterBackquote(); };
    bar_->SetStep(1);
    bar_->PositionCallback = [this](float) { UpdateFollow(); };
    if (WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
    SetSprite(GetSpriteAtlas().Find("ui/console"), 0, kAllFromSprite);
}

Console::~Console()
{
    // The children may outlive the console for a moment.
    edit_->OnChange = nullptr;
    bar_->PositionCallback = nullptr;
}

void Console::SetBuffer(IConsoleBuffer* buffer)
{
    buffer_ = buffer;
    writableBuffer_ = dynamic_cast<ConsoleBuffer*>(buffer);
}

void Console::SetPalette(const uint32_t* colors, size_t count)
{
    palette_.assign(colors, colors + count);
}

void Console::SetHistory(IConsoleHistory* history)
{
    history_ = history;
    historyCursor_ = history ? uint32_t(history->GetCount()) : 0;
}

void Console::SetInputVisible(bool visible)
{
    edit_->SetVisible(visible);
    OnResized(GetSize().x, GetSize().y);
}

float Console::GetInputHeight() const
{
    return edit_->IsVisible() ? edit_->GetSize().y + edit_->GetBorderTop() : 0.0f;
}

float Console::ViewHeight() const
{
    return edit_->IsVisible() ? edit_->GetOuterPosition().y : GetSize().y;
}

// The top of the view is taken before the first change of size since the last wrapping, while
// the bar still counts the display lines that wrapping made.
void Console::OnResized(float width, float height)
{
    if (!follow_ && !anchor_ && !rows_.empty()) anchor_ = TopOfView();
    placeView_ = true;
    const float editHeight = edit_->GetSize().y;
    edit_->SetPosition(0, height - editHeight);
    edit_->SetSize(width, editHeight);
    bar_->SetPosition(width - bar_->GetSize().x, 0);
    const float view = ViewHeight();
    bar_->SetSize(bar_->GetSize().x, view);
    const float lineHeight = GetLineHeight();
    const float page = lineHeight > 0 ? view / lineHeight : 0.0f;
    SetBarSizes(page, buffer_ ? page + float(displayLines_) - 1 : 0.0f);
}

// The edit's height and the lines per page follow the font. The children are given the font
// only after this notice: an edit that inherits it takes it first, so that the layout sees the
// edit's new height.
void Console::OnFontChanged(Font* font)
{
    if (edit_->GetFlags() & kFontInherited) edit_->ApplyFont(font);
    OnResized(GetSize().x, GetSize().y);
}

void Console::OnTick(float)
{
    // A hidden console wraps nothing: a full buffer would cost every change of the window's
    // width. Once shown, its view is placed afresh.
    if (!IsVisibleInTree()) {
        placeView_ = true;
        return;
    }
    WrapLines();
    if (!follow_) return;
    const float content = bar_->GetContentSize();
    // Every frame restarts the glide to the end, so it only closes in on it: within a small
    // fraction of a pixel the view is put there, and the bar's animation can run out.
    const float end = std::max(0.0f, content - bar_->GetPageSize());
    const bool arrived = std::fabs(end - bar_->GetPosition()) * GetLineHeight() < kGlideSnapPixels;
    bar_->ScrollTo(arrived, true, content);
}

// The label's room is kept free on every line, shown or not: a line wrapped to it never runs
// under the label, and the label coming and going does not wrap the lines again.
float Console::WrapWidth()
{
    const float right = bar_->GetOuterPosition().x;
    Font* font = GetFont();
    if (!font) return right;
    font->LayoutText(kFollowLabel, layout_);
    return right - layout_.width - std::floor(GetLineHeight() * 0.5f);
}

void Console::WrapLines()
{
    Font* font = GetFont();
    const float width = WrapWidth();
    if (font != wrapFont_) {
        wrapped_.clear();
        advances_.clear();
        wrapFont_ = font;
    }
    const uint32_t count = buffer_ ? buffer_->LineCount() : 0;
    // Texts whose address no line has any more would pile up behind a buffer that moves them.
    if (wrapped_.size() > 2 * size_t(count) + 16) wrapped_.clear();
    rows_.resize(count);
    firstDisplayLine_.resize(size_t(count) + 1);
    sharedAddress_.clear();
    ++pass_;
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const wchar_t* text = buffer_->LineText(i);
        if (!text) text = L"";
        WrappedLine* line = &wrapped_[text];
        if (line->pass == pass_ && line->text != text) line = &sharedAddress_.emplace_back();
        if (!line->measured || line->text != text) {
            line->text = text;
            Measure(*line);
            Break(*line, width);
        } else if (line->width != width) {
            Break(*line, width);
        }
        line->pass = pass_;
        rows_[i] = line;
        firstDisplayLine_[i] = total;
        total += uint32_t(line->starts.size());
    }
    firstDisplayLine_[count] = total;
    displayLines_ = total;

    const float page = bar_->GetPageSize();
    const float content = buffer_ ? page + float(total) - 1 : 0.0f;
    if (std::exchange(placeView_, false) && (follow_ || anchor_))
        PlaceView(content, follow_ ? content - page : PositionOf(*anchor_));
    else
        bar_->SetContentSize(false, content);
    anchor_.reset();
}

// Kerning (which the program's own rasteriser never gives) makes a piece's width other than the
// sum of its advances: such a line is broken by laying its pieces out.
void Console::Measure(WrappedLine& line)
{
    line.measured = true;
    line.pens.clear();
    Font* font = GetFont();
    if (!font) return;
    line.pens.reserve(line.text.size() + 1);
    line.pens.push_back(0);
    for (const wchar_t c : line.text) line.pens.push_back(line.pens.back() + Advance(c));
    font->LayoutText(line.text, layout_);
    if (layout_.width != line.pens.back()) line.pens.clear();
}

float Console::Advance(wchar_t c)
{
    const auto found = advances_.find(c);
    if (found != advances_.end()) return found->second;
    GetFont()->LayoutText(std::wstring(1, c), layout_);
    return advances_[c] = layout_.width;
}

// Each display line takes the characters whose pens end within the width, one at least.
void Console::Break(WrappedLine& line, float width)
{
    line.width = width;
    if (line.pens.empty()) {
        line.starts = DisplayLineStarts(line.text, width);
        return;
    }
    const std::vector<float>& pens = line.pens;
    line.starts.assign(1, 0);
    for (size_t begin = 0;;) {
        const auto past =
            std::upper_bound(pens.begin() + begin + 1, pens.end(), pens[begin] + width);
        const size_t end = std::max(begin + 1, size_t(past - pens.begin()) - 1);
        if (end >= line.text.size()) return;
        line.starts.push_back(uint32_t(end));
        begin = end;
    }
}

// Characters go on a display line while the piece fits, one at least (a glyph wider than the
// view still shows, alone); a piece only grows as characters join it, so the end is halved
// for. Words are not kept whole: the buffer itself breaks lines without regard for them.
std::vector<uint32_t> Console::DisplayLineStarts(const std::wstring& text, float width)
{
    std::vector<uint32_t> starts{0};
    Font* font = GetFont();
    if (!font) return starts;
    const auto fits = [&](size_t begin, size_t end) {
        font->LayoutText(text.substr(begin, end - begin), layout_);
        return layout_.width <= width;
    };
    if (fits(0, text.size())) return starts;
    for (size_t begin = 0;;) {
        size_t low = begin + 1, high = text.size();  // the end lies in [low, high]
        while (low < high) {
            const size_t end = high - (high - low) / 2;
            if (fits(begin, end))
                low = end;
            else
                high = end - 1;
        }
        if (low >= text.size()) return starts;
        starts.push_back(uint32_t(low));
        begin = low;
    }
}

// Positions are sums of fractions of lines: a hair above a line's top counts as that line. Above
// the first line the anchor is the first line's top, so that the first lines show at the top
// however tall the view becomes.
Console::Anchor Console::TopOfView() const
{
    const float top = bar_->GetTarget() + 1 - bar_->GetPageSize();
    const float line = std::floor(top + 1e-3f);
    if (line < 0 || displayLines_ == 0) return {};
    const uint32_t display = std::min(uint32_t(line), displayLines_ - 1);
    const auto next =
        std::upper_bound(firstDisplayLine_.begin(), firstDisplayLine_.end() - 1, display);
    const uint32_t row = uint32_t(next - firstDisplayLine_.begin()) - 1;
    const uint32_t character = rows_[row]->starts[display - firstDisplayLine_[row]];
    return {row, character, std::max(0.0f, top - line)};
}

float Console::PositionOf(const Anchor& anchor) const
{
    if (rows_.empty()) return 0;
    const uint32_t row = std::min(anchor.row, uint32_t(rows_.size()) - 1);
    const std::vector<uint32_t>& starts = rows_[row]->starts;
    const auto piece = std::upper_bound(starts.begin(), starts.end(), anchor.character) - 1;
    const uint32_t display = firstDisplayLine_[row] + uint32_t(piece - starts.begin());
    return float(display) + anchor.above + bar_->GetPageSize() - 1;
}

void Console::SetBarSizes(float page, float content)
{
    if (page > bar_->GetPageSize()) {
        bar_->SetContentSize(false, content);
        bar_->SetPageSize(false, page);
    } else {
        bar_->SetPageSize(false, page);
        bar_->SetContentSize(false, content);
    }
}

void Console::PlaceView(float content, float position)
{
    position = std::clamp(position, 0.0f, std::max(0.0f, content - bar_->GetPageSize()));
    if (content >= bar_->GetContentSize()) {
        bar_->SetContentSize(false, content);
        bar_->ScrollTo(true, false, position);
    } else {
        bar_->ScrollTo(true, false, position);
        bar_->SetContentSize(false, content);
    }
}

float Console::TopPosition() const
{
    return bar_->GetPageSize() - 1;
}

// The bar reports its target before the console's own tick could pull it back to the end.
void Console::UpdateFollow()
{
    follow_ = bar_->GetContentSize() - bar_->GetPageSize() - bar_->GetTarget() < 0.5f;
}

// Scrolling up stops with the first line at the top; scrolling down at the end follows again.
void Console::ScrollBy(float lines)
{
    const float target = bar_->GetTarget();
    float to = target + lines;
    if (lines < 0) to = std::max(to, std::min(TopPosition(), target));
    bar_->ScrollTo(false, true, to);
    if (lines > 0) UpdateFollow();
}

void Console::ScrollToEnd()
{
    bar_->ScrollTo(false, true, bar_->GetContentSize());
}

void Console::FilterBackquote()
{
    const std::wstring& text = edit_->GetText();
    const int caret = edit_->GetCaret();
    if (text.empty() || caret == 0 || edit_->GetSelectionLength() != 0) return;
    if (text[size_t(caret) - 1] != L'`') return;
    edit_->SetSelection(caret - 1, caret);
    edit_->ReplaceSelection(std::wstring());
}

void Console::AddLine(const std::wstring& text)
{
    ConsolePrinter(0, writableBuffer_) << text.c_str();
}

void Console::Enter()
{
    const std::wstring text = edit_->GetText();
    if (text.empty()) {
        AddLine(L">");
        return;
    }
    if (history_) {
        const int32_t count = history_->GetCount();
        if (count == 0 || history_->Get(count - 1) != text) history_->Add(text);
        historyCursor_ = uint32_t(history_->GetCount());
    }
    if (echo_) AddLine(L"> " + text);
    if (InputHook) {
        const WeakHandle self(this);
        const auto hook = InputHook;  // may destroy the console
        hook(text);
        if (!self.Get()) return;
    }
    edit_->SetText(std::wstring());
}

void Console::Complete()
{
    if (!CompletionHook) return;
    int cursor = edit_->GetCaret();
    std::wstring result;
    const WeakHandle self(this);
    const auto hook = CompletionHook;
    if (!hook(edit_->GetText(), cursor, result) || !self.Get()) return;
    edit_->SetText(result);
    edit_->SetSelection(cursor, cursor);
}

void Console::WalkHistory(int direction)
{
    if (!history_) return;
    const uint32_t count = uint32_t(history_->GetCount());
    if (direction < 0) {
        historyCursor_ = std::min(historyCursor_, count);
        if (historyCursor_ == 0) return;
        --historyCursor_;
        edit_->SetText(history_->Get(int32_t(historyCursor_)));
        return;
    }
    if (++historyCursor_ < count) {
        edit_->SetText(history_->Get(int32_t(historyCursor_)));
        return;
    }
    historyCursor_ = count;
    edit_->SetText(std::wstring());
}

bool Console::OnKeyDown(int code, int modifiers)
{
    const bool control = (modifiers & kModifierControl) != 0;
    const WeakHandle self(this);
    switch (code) {
    case kKeyTab:
        Complete();
        if (self.Get()) ScrollToEnd();
        return true;
    case kKeyEnter:
        Enter();
        if (self.Get()) ScrollToEnd();
        return true;
    case kKeyEscape:
        if (edit_->GetText().empty()) return false;
        edit_->SetText(std::wstring());
        return true;
    case kKeyPageUp:
        ScrollBy(-bar_->GetPageSize());
        return true;
    case kKeyPageDown:
        ScrollBy(bar_->GetPageSize());
        return true;
    case kKeyEnd:
        ScrollToEnd();
        follow_ = true;
        return true;
    case kKeyHome:
        // Following stops unless every line shows already, where the view stays at the end.
        bar_->ScrollTo(false, true, TopPosition());
        UpdateFollow();
        return true;
    case kKeyUp:
        if (control)
            ScrollBy(-1);
        else
            WalkHistory(-1);
        return true;
    case kKeyDown:
        if (control)
            ScrollBy(1);
        else
            WalkHistory(1);
        return true;
    default:
        return false;
    }
}

bool Console::OnMouseDown(int, int, int, float, float)
{
    WindowManager* manager = GetWindowManager();
    if (manager && edit_->IsVisible()) manager->SetFocus(edit_.Get());
    return true;
}

bool Console::OnMouseMove(int, float, float)
{
    return true;
}

bool Console::OnMouseWheel(int, float, float, int delta)
{
    ScrollBy(-float(kWheelLines * delta));
    return true;
}

void Console::OnFocusChanged(bool focused)
{
    WindowManager* manager = GetWindowManager();
    if (focused && manager && edit_->IsVisible()) manager->SetFocus(edit_.Get());
}

void Console::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    const float h = GetLineHeight();
    if (!buffer_ || h <= 0) return;
    WrapLines();
    const float view = ViewHeight();
    const float n = float(displayLines_);
    const float content = bar_->GetContentSize(), page = bar_->GetPageSize();
    // B: from the top of the view to the bottom of the newest display line.
    const float b = (content - page - bar_->GetPosition()) * h + view;
    const uint32_t first = n - b / h > 0 ? uint32_t(n - b / h) : 0;
    const float below = std::max(0.0f, std::trunc((b - view) / h));
    const uint32_t last = uint32_t(std::max(0.0f, n - below));
    const float right = bar_->GetOuterPosition().x;
    dc.PushClip({0, 0}, {right, view});
    // The buffer line of the first display line drawn, then each in turn.
    auto row = std::upper_bound(firstDisplayLine_.begin(), firstDisplayLine_.end() - 1, first);
    uint32_t r = uint32_t(row - firstDisplayLine_.begin()) - 1;
    for (uint32_t i = first; i < last && r < rows_.size(); ++i) {
        while (r + 1 < rows_.size() && firstDisplayLine_[r + 1] <= i) ++r;
        const WrappedLine& line = *rows_[r];
        const size_t piece = i - firstDisplayLine_[r];
        const size_t begin = line.starts[piece];
        const size_t end =
            piece + 1 < line.starts.size() ? line.starts[piece + 1] : line.text.size();
        line_.assign(line.text, begin, end - begin);
        const uint32_t index = buffer_->LineColorIndex(r);
        const uint32_t color = index < palette_.size() ? palette_[index] : kDefaultLineColor;
        const float y = std::floor(float(i) * h + b - n * h);
        dc.DrawText(GetFont(), color, line_, kAlignTopLeft, 0, y);
    }
    dc.PopClip();
    if (follow_ && content > page && GetFont()) {
        TextLayout label;
        GetFont()->LayoutText(kFollowLabel, label);
        dc.DrawTextLayout(AutoLabelColor(), label, kAlignBottomRight, right, view);
    }
}

// The label lies on the console's fill, which a translucent tint lets what is behind the console
// show through: taken over white, the lightest that can be, the label reads on whatever is there.
uint32_t Console::AutoLabelColor()
{
    if (backgroundSprite_ < 0 || !backgroundShown_) return kAutoColor;
    const uint32_t fill =
        Tinted(GetSpriteAtlas().GetCentreColor(int(backgroundSprite_), backgroundFrame_),
               backgroundColor_);
    return ReadableOn(kAutoColor, BlendOver(fill, kWhite));
}

}  // namespace UI

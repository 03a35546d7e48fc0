#pragma once
// A command console: the lines of a console buffer drawn in palette colours, an edit line at
// the bottom and a vertical scroll bar on the right. Enter hands the typed line to the input
// hook (after echoing it and adding it to the history), Tab asks the completion hook, Up and
// Down walk the history, and the pages, Ctrl+Home/End, Ctrl+Up/Down and the wheel scroll.
// While the view sits at the end of the buffer it follows new lines ("auto"). Each buffer line
// is shown wrapped to the view's width, short of the label's room, so that every character of
// it can be read: scrolling and the bar count these display lines. A change of size keeps the
// line read at the top of the view there, or the newest at the bottom while following.
#include "ui/Edit.h"
#include "ui/ScrollBar.h"
#include "ui/TextLayout.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace UI {

class ConsoleBuffer;
class IConsoleBuffer;
class IConsoleHistory;
class TickSubscription;

class Console : public Window {
public:
    static constexpr uint32_t kEditTint = 0x1FFFFFFF;
    // The "auto" label's colour, lifted on the console's fill until it reads there.
    static constexpr uint32_t kAutoColor = 0x7F7F7F7F;
    static constexpr uint32_t kDefaultLineColor = 0xFFFFFFFF;
    static constexpr int kWheelLines = 3;
    static constexpr const wchar_t* kFollowLabel = L"auto";

    static Handle<Console> Create(const AllocationInfo& alloc, IConsoleBuffer* buffer, float x,
                                  float y, float width, float height);
    explicit Console(const AllocationInfo& alloc);

    // Not owned. Echoes and the ">" of an empty command are written only into a
    // UI::ConsoleBuffer; other buffers are only shown.
    void SetBuffer(IConsoleBuffer* buffer);
    // A line's colour index picks its colour; indexes past the end are white.
    void SetPalette(const uint32_t* colors, size_t count);
    void SetEcho(bool echo) { echo_ = echo; }
    // Not owned; the cursor goes after its last entry.
    void SetHistory(IConsoleHistory* history);
    void SetInputVisible(bool visible);
    // The edit's client height and top border while it is shown, else 0.
    float GetInputHeight() const;
    bool IsFollowing() const { return follow_; }
    Edit* GetEdit() const { return edit_.Get(); }
    ScrollBarVertical* GetScrollBar() const { return bar_.Get(); }

    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    bool OnMouseWheel(int region, float x, float y, int delta) override;
    void OnFocusChanged(bool focused) override;
    bool OnKeyDown(int code, int modifiers) override;
    void OnResized(float width, float height) override;
    void OnPaint(DrawContext& dc) override;
    void OnTick(float seconds) override;
    void OnFontChanged(Font* font) override;

    // Called with each command entered.
    std::function<void(const std::wstring& line)> InputHook;
    // Called on Tab with the line and the caret; true: the line becomes result and the caret
    // goes to cursor.
    std::function<bool(const std::wstring& line, int& cursor, std::wstring& result)> CompletionHook;

protected:
    ~Console() override;

private:
    // A buffer line, the pen after each of its characters, and where its display lines start
    // (the first at 0) at the width they were found for.
    struct WrappedLine {
        std::wstring text;
        std::vector<float> pens;  // from 0 before the first character; empty when it kerns
        std::vector<uint32_t> starts;
        float width = 0;
        bool measured = false;
        uint64_t pass = 0;  // the last wrapping that showed it
    };
    // What the top of the view shows: a buffer line, the character that begins its display line
    // there, and how much of that line lies above the view (in lines).
    struct Anchor {
        uint32_t row = 0;
        uint32_t character = 0;
        float above = 0;
    };

    float ViewHeight() const;
    // The width a display line may take: the view's, less the room of the "auto" label.
    float WrapWidth();
    void WrapLines();
    void Measure(WrappedLine& line);
    float Advance(wchar_t c);
    void Break(WrappedLine& line, float width);
    std::vector<uint32_t> DisplayLineStarts(const std::wstring& text, float width);
    Anchor TopOfView() const;
    // Where the bar puts the view to show the anchor at its top.
    float PositionOf(const Anchor& anchor) const;
    // The bar's page and content, or its content and position, set in an order that never makes
    // it clamp its position: a clamp glides and reports, and the report would decide following.
    void SetBarSizes(float page, float content);
    // At once and without a report: following stays as it was.
    void PlaceView(float content, float position);
    // The lowest position the console's own scrolling goes to: the first line at the top.
    float TopPosition() const;
    void ScrollBy(float lines);
    void ScrollToEnd();
    void UpdateFollow();
    void FilterBackquote();
    void Enter();
    void Complete();
    void WalkHistory(int direction);
    void AddLine(const std::wstring& text);
    uint32_t AutoLabelColor();

    Handle<Edit> edit_;
    Handle<ScrollBarVertical> bar_;
    uint32_t historyCursor_ = 0;
    IConsoleBuffer* buffer_ = nullptr;
    ConsoleBuffer* writableBuffer_ = nullptr;
    IConsoleHistory* history_ = nullptr;
    std::vector<uint32_t> palette_;
    std::unique_ptr<TickSubscription> tick_;
    bool echo_ = true;
    bool follow_ = true;
    std::wstring line_;  // scratch: one line while painting
    TextLayout layout_;  // scratch: a piece being measured
    // Keyed by the text's address, which a ring buffer keeps for a slot while its lines move;
    // the text is compared before the breaks are used.
    std::unordered_map<const wchar_t*, WrappedLine> wrapped_;
    std::deque<WrappedLine> sharedAddress_;  // lines whose address another line had this pass
    uint64_t pass_ = 0;
    std::vector<const WrappedLine*> rows_;    // by buffer line
    std::vector<uint32_t> firstDisplayLine_;  // by buffer line, and the count after the last
    uint32_t displayLines_ = 0;
    Font* wrapFont_ = nullptr;
    std::unordered_map<wchar_t, float> advances_;  // of the wrapping font
    // The view is placed afresh by the next wrapping: after a change of size, or once shown.
    bool placeView_ = true;
    std::optional<Anchor> anchor_;  // the top to keep, taken before the first change of size
};

}  // namespace UI

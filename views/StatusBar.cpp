/*
 * Shows messages and statuses on a one-line bar, with badges on the right for the server's API
 * level, vsync, resolution, context and current metric set. Log and Show wrap a message to the
 * room left of the badges and queue its lines. While subscribed to ticks, OnTick moves each queued
 * line into current_ for its display time. Once the queue is empty, it falls back to the newest
 * status and drops the subscription when nothing is left. OnPaint draws the badges first, which
 * fixes messageWidth_, rewraps the queue when that room shrank, then draws the current line
 * sliding in and out, or the newest status, and the current region name in the middle. Server and
 * connection notices keep the badge texts and the region subscription up to date.
 */
#include "views/StatusBar.h"

#include "android/SchemeHandlerAndroid.h"
#include "config/Utf8.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/FontRegistry.h"
#include "ui/ISystemLayer.h"
#include "ui/SpriteAtlas.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace {

constexpr float kDefaultWrapWidth = 800;
constexpr uint32_t kMessageColor = 0xFFB4B4B4;
constexpr uint32_t kStatusColor = 0x7EFFFFFF;
constexpr uint32_t kIconColor = 0x7EFFFFFF;
constexpr uint32_t kBadgeColor = 0x7EFFFFFF;
constexpr uint32_t kVsyncOffColor = 0x107E7E7E;
constexpr uint32_t kVsyncTextColor = 0xFF000000;
constexpr wchar_t kStatusSeparator[] = L"   ";
constexpr wchar_t kEllipsis[] = L"...";

const char* IconName(int level)
{
    switch (level) {
    case MessageLevel::kProgress:
        return "orv/icon/progress";
    case MessageLevel::kWarning:
    case MessageLevel::kError:
        return "orv/icon/error";
    case MessageLevel::kHint:
        return "orv/icon/hint";
    case MessageLevel::kCaptureFinished:
        return "orv/icon/capture";
    case MessageLevel::kRecording:
        return "orv/icon/rec";
    default:
        return nullptr;
    }
}

// The console behind the bar picks its colour by level: a level a server made up is plain.
int KnownLevel(int level)
{
    // A level past kRecording, or below kPlain, is passed on as kPlain; the bar itself still
    // receives the original level.
    return level < MessageLevel::kPlain || level > MessageLevel::kRecording ? MessageLevel::kPlain
                                                                            : level;
}

// The slide curve: 0 at 0, 1 at 1, overshooting a little in between.
double Ease(double u)
{
    // Ease(0) = 0 and Ease(1) = 2.10837 - 1.10837 = 1; the slides use 1 - Ease, so an offset
    // starts in full and ends at 0.
    return 2.10837 * u - 1.10837 * u * u;
}

// The integer part of a frame position taken as an unsigned 32-bit value.
uint32_t AnimationFrame(double position)
{
    // Truncating and then reducing modulo 2^32, with negatives brought back into range, keeps the
    // cast defined for any finite value. For example, 4294967301.7 gives 5 and -1.5 gives
    // 4294967295, while infinity and NaN give 0.
    constexpr double kTwo32 = 4294967296.0;
    const double whole = std::trunc(position);
    if (!std::isfinite(whole)) return 0;
    double wrapped = std::fmod(whole, kTwo32);
    if (wrapped < 0) wrapped += kTwo32;
    return static_cast<uint32_t>(wrapped);
}

bool IsBlank(wchar_t c)
{
    // Space, plus the control characters from tab through carriage return.
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

struct Word {
    size_t begin;
    size_t length;
};

std::vector<Word> SplitWords(const std::wstring& text, size_t begin, size_t end)
{
    std::vector<Word> words;
    // Each pass skips blanks, then takes the following run of non-blanks as a word, with its
    // offset in the whole text; a range of blanks only gives no words.
    for (size_t i = begin; i < end;) {
        while (i < end && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < end && !IsBlank(text[i])) ++i;
        if (i > start) words.push_back({start, i - start});
    }
    return words;
}

// The largest n in [0, most] for which fits(n) holds, where it holds up to some n and not past
// it; 0 when it holds for none. Found by halving: long texts would take a measure per character.
template <typename Fits> size_t MostThatFits(size_t most, Fits fits)
{
    size_t low = 0, high = most;
    while (low < high) {
        // n rounds towards high, so every pass narrows the range. With most 10 and fits true up to
        // 6, it tries 5, 8, 6 and 7 and returns 6.
        const size_t n = high - (high - low) / 2;
        if (fits(n))
            low = n;
        else
            high = n - 1;
    }
    return low;
}

std::wstring WithoutTrailingBlanks(const std::wstring& text)
{
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

uint32_t MaxLines()
{
    // The setting is read on every call, so a change takes effect with the next message or trim.
    return static_cast<uint32_t>(TheAppConfig.statusbar.max_lines->GetInt());
}

UI::TextLayout LayOut(UI::Font* font, const std::wstring& text)
{
    // With no font, every text measures 0 wide.
    return font ? font->LayoutText(text) : UI::TextLayout();
}

float Width(UI::Font* font, const std::wstring& text)
{
    return font ? font->LayoutText(text).width : 0.0f;
}

}  // namespace

UI::Handle<StatusBar> StatusBar::Create(const UI::AllocationInfo& alloc, ServerAPI* server,
                                        SchemeHandlerAndroid* android, ISchemeHandler* tcp)
{
    return UI::MakeHandle<StatusBar>(alloc, server, android, tcp);
}

StatusBar::StatusBar(const UI::AllocationInfo& alloc, ServerAPI* server,
                     SchemeHandlerAndroid* android, ISchemeHandler* tcp)
    : UI::Window(alloc),
      androidHandler_(android),
      tcpHandler_(tcp),
      android_(android),
      badgeFont_(GetFontRegistry().Find("orv/font/status_badges")),
      rectSprite_(GetSpriteAtlas().Find("ui/rect")),
      roundedRectSprite_(GetSpriteAtlas().Find("orv/rounded_rect")),
      server_(server)
{
    // A listener is added only for each source that was passed in; OnSystemInfoChanged then fills
    // the badge texts from whatever the server already reports.
    if (server_) serverSubscription_ = server_->AddServerListener(this);
    if (androidHandler_) androidStatus_ = androidHandler_->AddStatusListener(this);
    if (tcpHandler_) tcpStatus_ = tcpHandler_->AddStatusListener(this);
    OnSystemInfoChanged();
}

StatusBar::~StatusBar()
{
    // Every subscription is released in the destructor body, before the members its callbacks use
    // are destroyed.
    regionSubscription_.reset();
    tcpStatus_.reset();
    serverSubscription_.reset();
    tick_.reset();
    deviceSubscription_.reset();
    androidStatus_.reset();
}

// ---- messages and statuses -------------------------------------------------------------------

int64_t StatusBar::IconForLevel(int level) const
{
    // -1 means no icon, and DrawIcon draws nothing for it; a level without a known name gets -1.
    const char* name = IconName(level);
    return name ? GetSpriteAtlas().Find(name) : -1;
}

void StatusBar::Log(const std::wstring& text, int level)
{
    // The next logger gets the level clamped to known levels, while the bar uses the original
    // level to pick the icon.
    if (nextLogger_) nextLogger_->Log(text, KnownLevel(level));
    Show(text, level);
}

void StatusBar::Show(const std::wstring& text, int level)
{
    const int64_t icon = IconForLevel(level);
    // Without badges a line has the bar right of the icon: it is drawn from there.
    const float barWidth = GetSize().x > 0 ? GetSize().x : kDefaultWrapWidth;
    // OnPaint sets messageWidth_ once it has drawn badges. Before that, the room is the bar's
    // width less the icon room, or kDefaultWrapWidth less it while the bar has no width yet.
    const float width = messageWidth_ > 0
                            ? messageWidth_
                            : barWidth - TheAppConfig.statusbar.icon_room_size->GetFloat();

    // The statuses slide out first, so that the messages never seem to replace them silently.
    if (queue_.empty() && !entries_.empty()) {
        // All statuses are joined into one line with the first status's icon, shown for the slide
        // duration only. It carries no message pointer, so WrapAgain passes it through unchanged.
        StatusLine all{L"", entries_.front().icon,
                       TheAppConfig.statusbar.msg_anim_duration->GetFloat(), true, false};
        for (const StatusEntry& entry : entries_) all.text += entry.text + kStatusSeparator;
        queue_.push_back(std::move(all));
    }

    std::vector<WrappedLine> lines = WrapLines(text, width);
    // A message longer than max_lines keeps only its first lines, and older queued lines are then
    // dropped so the queue never exceeds max_lines. With a maximum of 3, two queued lines and two
    // new ones, the oldest queued line goes.
    if (lines.size() > MaxLines()) lines.resize(MaxLines());
    DropOldestLines(lines.size());
    const float duration = TheAppConfig.statusbar.msg_duration->GetFloat();
    // All lines of a message share one pointer to its full text: WrapAgain groups the lines by it,
    // rewraps from each line's begin, and counts index against max_lines.
    const auto message = std::make_shared<const std::wstring>(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        queue_.push_back({std::move(lines[i].text), icon, duration, true, true, message,
                          lines[i].begin, static_cast<uint32_t>(i)});
    }
    // wrapWidth_ keeps the widest width used so far, so OnPaint rewraps only when the room becomes
    // narrower than that.
    wrapWidth_ = std::max(wrapWidth_, width);

    // With a tick subscription already running, OnTick will pick the lines up; otherwise one is
    // taken so that it does.
    if (tick_) return;
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void StatusBar::LogBesideBadges(const std::wstring& text, int level)
{
    if (nextLogger_) nextLogger_->Log(text, KnownLevel(level));
    // Once OnPaint has measured the badges, a message is shown at once. Until then it is held for
    // kBadgeWait seconds, each new one restarting the wait.
    if (messageWidth_ > 0) return Show(text, level);
    held_.emplace_back(text, level);
    heldWait_ = kBadgeWait;
    if (tick_) return;
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void StatusBar::ShowHeld()
{
    std::vector<std::pair<std::wstring, int>> held;
    // Swapping into a local list empties held_ before Show runs.
    held.swap(held_);
    for (const auto& [text, level] : held) Show(text, level);
}

bool StatusBar::AnyConnected() const
{
    const auto connected = [](ISchemeHandler* h) {
        return h && h->GetState() == CONNECTION_CONNECTED;
    };
    return connected(androidHandler_) || connected(tcpHandler_);
}

// Pops the oldest lines from the front until the queue and the incoming count together fit
// max_lines; an incoming count of max_lines or more empties the queue.
void StatusBar::DropOldestLines(size_t incoming)
{
    while (!queue_.empty() && queue_.size() + incoming > MaxLines()) queue_.pop_front();
}

// What is left of each message on the bar, from the line shown on, is wrapped again as a whole:
// splitting each line on its own would leave ragged lines of a word or two, and more of them
// than the queue may hold. The queue then keeps its newest lines, as after a message logged now.
void StatusBar::WrapAgain(float width)
{
    // wrapWidth_ takes the new width rather than the widest, so only a further shrink rewraps
    // again.
    wrapWidth_ = width;
    std::deque<StatusLine> queue;
    // next walks the old queue while queue collects the result, which is swapped in at the end.
    auto next = queue_.begin();
    // The message's lines that follow in the queue are in the new ones.
    const auto append = [&](std::vector<StatusLine> lines, size_t from) {
        const std::shared_ptr<const std::wstring> message = lines.front().message;
        queue.insert(queue.end(), std::make_move_iterator(lines.begin() + from),
                     std::make_move_iterator(lines.end()));
        while (next != queue_.end() && next->message == message) ++next;
    };
    // The line on screen is rewrapped from its own start. Its first new line replaces its text,
    // keeping its remaining time, and the rest go ahead of everything else, in place of its old
    // following lines.
    if (current_.message && !current_.text.empty()) {
        std::vector<StatusLine> lines = RewrapFrom(current_, width);
        current_.text = lines.front().text;  // its time runs on
        append(std::move(lines), 1);
    }
    // A message's first line found in the queue carries the rewrap for the whole rest of that
    // message; lines without a message, such as statuses, move over unchanged.
    while (next != queue_.end()) {
        if (next->message)
            append(RewrapFrom(*next, width), 0);
        else
            queue.push_back(std::move(*next++));
    }
    queue_.swap(queue);
    // A rewrap can give more lines than before, and the oldest are then dropped, as after a new
    // message.
    DropOldestLines(0);
}

std::vector<StatusBar::StatusLine> StatusBar::RewrapFrom(const StatusLine& first, float width) const
{
    std::vector<WrappedLine> wrapped = WrapLines(first.message->substr(first.begin), width);
    // keep is how many lines the message may still have from this line on: with a maximum of 5, a
    // line with index 2 keeps 3. At least one is kept, so the line itself is never lost.
    const size_t keep = MaxLines() > first.index ? MaxLines() - first.index : 0;
    if (wrapped.size() > std::max<size_t>(keep, 1)) wrapped.resize(std::max<size_t>(keep, 1));
    std::vector<StatusLine> lines;
    for (size_t i = 0; i < wrapped.size(); ++i) {
        lines.push_back(first);
        lines.back().text = std::move(wrapped[i].text);
        // begin and index are made absolute again: an offset into the whole message, and a count
        // from its first line.
        lines.back().begin = first.begin + wrapped[i].begin;
        lines.back().index = first.index + static_cast<uint32_t>(i);
    }
    return lines;
}

void StatusBar::SetStatus(const void* owner, const std::wstring& text, int level)
{
    if (nextLogger_) nextLogger_->Log(text, KnownLevel(level));
    // An owner has at most one status: its old one is removed, and the new one goes to the back,
    // where it is the one shown.
    ClearStatus(owner);
    entries_.push_back({text, IconForLevel(level), owner});
}

void StatusBar::ClearStatus(const void* owner)
{
    // A null owner throws std::invalid_argument, from SetStatus too, which calls this first.
    if (!owner) throw std::invalid_argument("owner");
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [owner](const StatusEntry& e) { return e.owner == owner; });
    if (found != entries_.end()) entries_.erase(found);
}

std::wstring StatusBar::GetStatusText() const
{
    return entries_.empty() ? std::wstring() : entries_.back().text;
}

std::vector<std::wstring> StatusBar::WrapMessage(const std::wstring& text, float width) const
{
    std::vector<std::wstring> lines;
    for (WrappedLine& line : WrapLines(text, width)) lines.push_back(std::move(line.text));
    return lines;
}

std::vector<StatusBar::WrappedLine> StatusBar::WrapLines(const std::wstring& text,
                                                         float width) const
{
    UI::Font* font = GetFont();
    // A candidate is the line so far, which ends in a space, plus the next word without one.
    const auto fits = [&](const std::wstring& line) { return Width(font, line) <= width; };
    // The longest tail of the word that fits behind the ellipsis; the ellipsis alone when none.
    const auto shortened = [&](const std::wstring& word) {
        // At most size - 1 characters are kept, since a word that fitted whole would not be
        // shortened. A 20-character word of which 8 fit behind the ellipsis becomes the ellipsis
        // and its last 8.
        const size_t kept = MostThatFits(word.size() - 1, [&](size_t n) {
            return fits(kEllipsis + word.substr(word.size() - n));
        });
        return kEllipsis + word.substr(word.size() - kept);
    };

    std::vector<WrappedLine> lines;
    for (size_t begin = 0;;) {
        // Each part between newlines is wrapped on its own, so a newline always starts a new line;
        // a part with no words adds no line.
        const size_t newline = text.find(L'\n', begin);
        const size_t end = newline == std::wstring::npos ? text.size() : newline;
        const std::vector<Word> words = SplitWords(text, begin, end);
        WrappedLine line;
        for (size_t i = 0; i < words.size();) {
            const std::wstring word = text.substr(words[i].begin, words[i].length);
            // If the word fits, it is appended. If it is too wide even for an empty line, it gets
            // a shortened line of its own. Otherwise the line is closed and the same word is tried
            // again on a new line.
            if (fits(line.text + word)) {
                // begin records where the line's first word sits in the text; WrapAgain later
                // rewraps from there.
                if (line.text.empty()) line.begin = words[i].begin;
                line.text += word + L' ';
                ++i;
            } else if (line.text.empty()) {
                lines.push_back({shortened(word), words[i++].begin});
            } else {
                lines.push_back(std::move(line));
                line = {};
            }
        }
        if (!line.text.empty()) lines.push_back(std::move(line));
        // The loop ends after the part that reaches the end of the text; otherwise begin skips the
        // newline.
        if (end == text.size()) return lines;
        begin = end + 1;
    }
}

std::wstring StatusBar::CutToWidth(const std::wstring& text, float width) const
{
    UI::Font* font = GetFont();
    // Trailing blanks, such as the space that wrapped lines end with, are not measured; a text
    // that fits is returned as it was, blanks included.
    const std::wstring drawn = WithoutTrailingBlanks(text);
    if (Width(font, drawn) <= width) return text;
    // When not even the ellipsis fits, nothing is drawn.
    if (Width(font, kEllipsis) > width) return L"";
    // The longest head of the text that still fits with the ellipsis after it.
    const size_t kept = MostThatFits(drawn.size(), [&](size_t n) {
        return Width(font, drawn.substr(0, n) + kEllipsis) <= width;
    });
    return drawn.substr(0, kept) + kEllipsis;
}

const StatusBar::CutText& StatusBar::Cut(CutText& cache, const std::wstring& text,
                                         float width) const
{
    const UI::Font* font = GetFont();
    // Cutting measures the text many times, so it is redone only when the font, width or text
    // differ from the last call. cutWidth is the cut's width without trailing blanks.
    if (cache.font != font || cache.width != width || cache.text != text) {
        cache.cut = CutToWidth(text, width);
        cache.cutWidth = Width(GetFont(), WithoutTrailingBlanks(cache.cut));
        cache.text = text;
        cache.width = width;
        cache.font = font;
    }
    return cache;
}

void StatusBar::OnTick(float seconds)
{
    // Held messages count down their own wait, even while a line is being shown.
    if (!held_.empty() && (heldWait_ -= seconds) <= 0) ShowHeld();
    // remaining_ can go below zero, and the next line is taken on the tick after that, so each
    // line stays at least its display time.
    if (remaining_ > 0) {
        remaining_ -= seconds;
        return;
    }
    if (!queue_.empty()) {
        current_ = std::move(queue_.front());
        queue_.pop_front();
        remaining_ = current_.displayTime;
        return;
    }
    // With the queue empty, the newest status is queued as a line of its own. When that line has
    // had its time, current_ equals the status, so it is cleared and the paint falls back to the
    // still status; ticking then ends unless messages are held. With no status, the empty text
    // takes the same path.
    std::wstring status = GetStatusText();
    if (current_.text == status) {
        current_.text.clear();
        remaining_ = 0;
        if (held_.empty()) tick_.reset();  // idle
        return;
    }
    const int64_t icon = entries_.empty() ? -1 : entries_.back().icon;
    queue_.push_back(
        {std::move(status), icon, TheAppConfig.statusbar.msg_duration->GetFloat(), false, true});
}

// ---- painting --------------------------------------------------------------------------------

void StatusBar::DrawIcon(UI::DrawContext& dc, int64_t icon) const
{
    if (icon < 0) return;
    UI::SpriteAtlas& atlas = GetSpriteAtlas();
    const int sprite = static_cast<int>(icon);
    UI::ISystemLayer* system = GetSystemLayer();
    const double time = system ? system->GetTimeSeconds() : 0.0;
    // The frame count is at least 1, so the modulo never divides by zero. The frame follows time
    // scaled by the animation speed: speed 10 at 2.35 s gives frame 23, modulo the count.
    const uint32_t frames = std::max(atlas.GetFrameCount(sprite), 1u);
    const int frame = static_cast<int>(
        AnimationFrame(TheAppConfig.animation_speed->GetInRange() * time) % frames);
    const UI::SpriteFrame f = atlas.GetFrame(sprite, frame);
    // The icon is centred vertically and set the same distance in from the left.
    const float m = std::floor((GetSize().y - f.height) / 2);
    dc.DrawSprite(sprite, kIconColor, frame, {m, m}, {f.width, f.height});
}

void StatusBar::OnPaint(UI::DrawContext& dc)
{
    UI::Window::OnPaint(dc);
    const auto& settings = TheAppConfig.statusbar;
    const UI::Vec2 size = GetSize();
    const float lineHeight = GetLineHeight();
    const float iconRoom = settings.icon_room_size->GetFloat();
    const float badgeSpacing = settings.badge_spacing->GetFloat();
    const float middle = std::floor((size.y - lineHeight) / 2);

    // The badges first: the room they leave is known before a message line is drawn beside them.
    float left = size.x;
    bool besideBadges = false;
    // Badges are drawn only while there is an API text; resolution and context come with it.
    if (!api_.empty()) {
        left = PaintBadges(dc, size.x);
        // The message room ends at the leftmost badge, less the icon room and three badge
        // spacings.
        messageWidth_ = left - iconRoom - 3 * badgeSpacing;
        besideBadges = true;
    }
    // The metric set text goes left of the badges, or at the right edge when there are none, and
    // narrows the message room further.
    if (!metricSet_.empty()) {
        const UI::TextLayout set = LayOut(badgeFont_, metricSet_);
        left -= set.width + settings.res_spacing->GetFloat() + 1;
        dc.DrawTextLayout(kBadgeColor, set, UI::kAlignTopLeft, left,
                          settings.badge_offset->GetFloat());
        messageWidth_ = left - iconRoom - 3 * badgeSpacing;
        besideBadges = true;
    }
    // Only a room narrower than the lines were wrapped to rewraps the queue; a wider one leaves
    // them as they are.
    if (messageWidth_ > 0 && messageWidth_ < wrapWidth_) WrapAgain(messageWidth_);

    // No text runs under the badges: each stops where the messages' room ends, cut short when it
    // is longer. A status also stops before the region named in the middle; a message line,
    // wrapped to the badges' room so that none of its words is lost, takes the middle for its
    // time and the region shows again after it.
    const float end = besideBadges ? left - 3 * badgeSpacing : size.x;
    const float middleX = size.x / 2;
    const std::wstring& region =
        region_.empty() ? region_ : Cut(regionCut_, region_, end - middleX).cut;
    const float statusEnd = region.empty() ? end : std::min(end, middleX - 3 * badgeSpacing);
    bool middleFree = true;

    dc.PushClip({0, 0}, size);
    if (!current_.text.empty()) {
        const CutText& shown =
            Cut(shownCut_, current_.text, (current_.message ? end : statusEnd) - iconRoom);
        // The region name is drawn only when the shown line ends three spacings before the middle,
        // so a long message hides it for its time.
        middleFree = iconRoom + shown.cutWidth <= middleX - 3 * badgeSpacing;
        DrawIcon(dc, current_.icon);
        const double anim = settings.msg_anim_duration->GetInRange();
        // shownTime counts up from 0 as remaining_ counts down from msg_duration.
        const double shownTime = settings.msg_duration->GetInRange() - remaining_;
        const double offset = settings.msg_offset->GetInRange() * lineHeight;
        double out = 0, in = 0;
        // Without a positive duration the offsets would be infinite: no animation then.
        if (anim > 0) {
            // Sliding out runs over the last anim seconds and sliding in over the first. With anim
            // 0.2, offset 10 and 0.05 s left, out = (1 - Ease(0.25)) * 10 ≈ 5.42.
            if (current_.slideOut && anim > remaining_)
                out = (1 - Ease(remaining_ / anim)) * offset;
            if (current_.slideIn && anim > shownTime) in = (1 - Ease(shownTime / anim)) * offset;
        }
        const double y = std::floor((size.y - lineHeight) / 2 - out + in) - out + in;
        dc.DrawText(GetFont(), kMessageColor, shown.cut, UI::kAlignTopLeft, iconRoom,
                    static_cast<float>(y));
    } else if (!entries_.empty()) {
        // With no line showing, the newest status is drawn still, at the vertical middle.
        DrawIcon(dc, entries_.back().icon);
        dc.DrawText(GetFont(), kStatusColor,
                    Cut(shownCut_, entries_.back().text, statusEnd - iconRoom).cut,
                    UI::kAlignTopLeft, iconRoom, middle);
    }
    dc.PopClip();

    if (!region.empty() && middleFree)
        dc.DrawText(GetFont(), kMessageColor, region, UI::kAlignTopLeft, middleX, middle);
    // Shown from the next frame on, wrapped to the room this one left: beside the badges that
    // came with the connection's first messages, else at the width there is.
    if (!held_.empty() && (messageWidth_ > 0 || AnyConnected())) ShowHeld();
}

// Lays the badges out from the right edge leftwards, each placed from the one before: API in a
// box, the Vsync pill, the resolution and, when set, the context. Returns the x of the leftmost,
// which bounds the messages' room.
float StatusBar::PaintBadges(UI::DrawContext& dc, float width)
{
    const auto& settings = TheAppConfig.statusbar;
    const float top = settings.badge_offset->GetFloat();
    const float spacing = settings.badge_spacing->GetFloat();
    const float resSpacing = settings.res_spacing->GetFloat();
    UI::SpriteAtlas& atlas = GetSpriteAtlas();
    const UI::SpriteFrame q = atlas.GetFrame(rectSprite_, 0);
    const UI::SpriteFrame r = atlas.GetFrame(roundedRectSprite_, 0);

    const UI::TextLayout api = LayOut(badgeFont_, api_);
    const float ax = width - api.width - 2 - q.right - settings.badge_right_margin->GetFloat();
    dc.DrawNinePatch(rectSprite_, kBadgeColor, 0, {ax, top}, {api.width + 4, api.height});
    dc.DrawTextLayout(kBadgeColor, api, UI::kAlignTopLeft, ax + 2, top);

    const UI::TextLayout vsync = LayOut(badgeFont_, L"Vsync");
    const float vx = (ax + q.left - 1) - vsync.width - r.right - spacing - 2;
    // The pill uses the badge colour while GetVsyncShown is true, and a faint colour otherwise.
    const uint32_t pillColor = GetVsyncShown() ? kBadgeColor : kVsyncOffColor;
    dc.DrawFilledNinePatch(roundedRectSprite_, pillColor, 0, {vx - 1, top - 1},
                           {vsync.width + 6, vsync.height + 2});
    dc.DrawTextLayout(kVsyncTextColor, vsync, UI::kAlignTopLeft, vx + 2, top);

    const UI::TextLayout resolution = LayOut(badgeFont_, resolution_);
    const float rx = (vx + r.left - 1) - resolution.width - resSpacing - 1;
    dc.DrawTextLayout(kBadgeColor, resolution, UI::kAlignTopLeft, rx, top);
    // Without a context badge, the resolution badge is the leftmost.
    if (context_.empty()) return rx;

    const UI::TextLayout context = LayOut(badgeFont_, context_);
    const float cx = rx - context.width - resSpacing - 1;
    dc.DrawTextLayout(kBadgeColor, context, UI::kAlignTopLeft, cx, top);
    return cx;
}

// ---- server and connection notices -------------------------------------------------------------

void StatusBar::OnSystemInfoChanged()
{
    if (!server_) return;
    const uint32_t count = server_->GetSystemInfoCount();
    // Only an empty info list clears the badges; names not reported keep their last values, and
    // context_ is not cleared here.
    if (count == 0) {
        api_.clear();
        resolution_.clear();
        serverVsync_ = false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const SystemInfoEntry* entry = server_->GetSystemInfo(i);
        // A null entry ends the scan, and the entries before it are already taken.
        if (!entry) break;
        if (entry->name == L"API")
            api_ = entry->value;
        else if (entry->name == L"Res")
            resolution_ = entry->value;
        else if (entry->name == L"VSync")
            serverVsync_ = entry->value == L"ON";
        else if (entry->name == L"ContextInfo")
            context_ = entry->value;
    }
}

void StatusBar::OnMetricSetChanged()
{
    metricSet_.clear();
    if (!server_) return;
    const std::map<uint32_t, std::string>& sets = server_->GetMetricSets();
    const auto found = sets.find(server_->GetCurrentMetricSetId());
    if (found == sets.end()) return;
    metricSet_ = Utf8::ToWide(found->second);
    if (!metricSet_.empty()) metricSet_ += L' ';
    // The badge reads the set's name, then its 1-based position in the id-ordered map and the
    // count. A set named Core holding the second of three ids gives "Core 2/3", and one with an
    // empty name just "2/3".
    metricSet_ += std::to_wstring(std::distance(sets.begin(), found) + 1) + L'/' +
                  std::to_wstring(sets.size());
}

void StatusBar::OnSelectedApplicationChanged()
{
    if (!server_) return;
    // With no application selected, the region is cleared and region marks are no longer received.
    if (server_->GetCurrentApplicationId() == NO_APPLICATION) {
        region_.clear();
        regionSubscription_.reset();
        return;
    }
    // Another application picked on the same connection: the marks must reach the bar again.
    if (!regionSubscription_ && (tcpSubscribed_ || deviceSubscribed_)) SubscribeRegions();
}

void StatusBar::OnRegion(const std::string& name, bool begin, double /*time*/)
{
    if (begin)
        region_ = Utf8::ToWide(name);
    else
        region_.clear();
}

void StatusBar::OnConnectionStateChanged()
{
    if (androidHandler_) {
        const ConnectionState state = androidHandler_->GetState();
        // The device and region subscriptions are dropped on disconnect and taken on connect when
        // no device subscription is held. A connect with no device still counts as subscribed and
        // takes the region listener.
        if (state == CONNECTION_DISCONNECTED && deviceSubscribed_) {
            deviceSubscribed_ = false;
            deviceSubscription_.reset();
            regionSubscription_.reset();
        } else if (!deviceSubscription_ && state == CONNECTION_CONNECTED) {
            deviceSubscribed_ = true;
            if (std::shared_ptr<Android::IDevice> device = android_->GetDevice())
                deviceSubscription_ = device->Subscribe(this);
            SubscribeRegions();
        }
    }
    if (tcpHandler_) {
        const ConnectionState state = tcpHandler_->GetState();
        // Every TCP connected notice clears the region and takes the region listener anew,
        // replacing any held one.
        if (state == CONNECTION_CONNECTED) {
            region_.clear();
            tcpSubscribed_ = true;
            SubscribeRegions();
        } else if (state == CONNECTION_DISCONNECTED && tcpSubscribed_) {
            regionSubscription_.reset();
            region_.clear();
            tcpSubscribed_ = false;
        }
    }
    // Vsync is read again on every connection change.
    RefreshDeviceVsync();
    const auto ended = [](ISchemeHandler* h) {
        return !h || h->GetState() == CONNECTION_DISCONNECTED;
    };
    // With no connection left to bring badges, held messages are shown at once rather than after
    // kBadgeWait.
    if (!held_.empty() && ended(androidHandler_) && ended(tcpHandler_)) ShowHeld();
}

void StatusBar::SubscribeRegions()
{
    // The new subscription replaces any held one.
    if (server_) regionSubscription_ = server_->AddRegionListener(this);
}

void StatusBar::RefreshDeviceVsync()
{
    const std::shared_ptr<Android::IDevice> device = android_ ? android_->GetDevice() : nullptr;
    // Without a device, or with one whose vsync is not available, deviceVsync_ is true; otherwise
    // it is the device's setting.
    deviceVsync_ = device && device->IsVsyncAvailable() ? device->GetVsync() : true;
}

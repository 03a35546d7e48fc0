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
    return level < MessageLevel::kPlain || level > MessageLevel::kRecording ? MessageLevel::kPlain
                                                                            : level;
}

// The slide curve: 0 at 0, 1 at 1, overshooting a little in between.
double Ease(double u)
{
    return 2.10837 * u - 1.10837 * u * u;
}

// The integer part of a frame position taken as an unsigned 32-bit value.
uint32_t AnimationFrame(double position)
{
    constexpr double kTwo32 = 4294967296.0;
    const double whole = std::trunc(position);
    if (!std::isfinite(whole)) return 0;
    double wrapped = std::fmod(whole, kTwo32);
    if (wrapped < 0) wrapped += kTwo32;
    return static_cast<uint32_t>(wrapped);
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

std::vector<std::wstring> SplitWords(const std::wstring& line)
{
    std::vector<std::wstring> words;
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

UI::TextLayout LayOut(UI::Font* font, const std::wstring& text)
{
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
    if (server_) serverSubscription_ = server_->AddServerListener(this);
    if (androidHandler_) androidStatus_ = androidHandler_->AddStatusListener(this);
    if (tcpHandler_) tcpStatus_ = tcpHandler_->AddStatusListener(this);
    OnSystemInfoChanged();
}

StatusBar::~StatusBar()
{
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
    const char* name = IconName(level);
    return name ? GetSpriteAtlas().Find(name) : -1;
}

void StatusBar::Log(const std::wstring& text, int level)
{
    if (nextLogger_) nextLogger_->Log(text, KnownLevel(level));
    Show(text, level);
}

void StatusBar::Show(const std::wstring& text, int level)
{
    const int64_t icon = IconForLevel(level);
    // Without badges a line has the bar right of the icon: it is drawn from there.
    const float barWidth = GetSize().x > 0 ? GetSize().x : kDefaultWrapWidth;
    const float width = messageWidth_ > 0
                            ? messageWidth_
                            : barWidth - TheAppConfig.statusbar.icon_room_size->GetFloat();

    // The statuses slide out first, so that the messages never seem to replace them silently.
    if (queue_.empty() && !entries_.empty()) {
        StatusLine all{L"", entries_.front().icon,
                       TheAppConfig.statusbar.msg_anim_duration->GetFloat(), true, false};
        for (const StatusEntry& entry : entries_) all.text += entry.text + kStatusSeparator;
        queue_.push_back(std::move(all));
    }

    std::vector<std::wstring> lines = WrapMessage(text, width);
    const auto maxLines = static_cast<uint32_t>(TheAppConfig.statusbar.max_lines->GetInt());
    if (lines.size() > maxLines) lines.resize(maxLines);
    while (!queue_.empty() && queue_.size() + lines.size() > maxLines) queue_.pop_front();
    const float duration = TheAppConfig.statusbar.msg_duration->GetFloat();
    for (std::wstring& line : lines)
        queue_.push_back({std::move(line), icon, duration, true, true, true});
    wrapWidth_ = std::max(wrapWidth_, width);

    if (tick_) return;
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void StatusBar::LogBesideBadges(const std::wstring& text, int level)
{
    if (nextLogger_) nextLogger_->Log(text, KnownLevel(level));
    if (messageWidth_ > 0) return Show(text, level);
    held_.emplace_back(text, level);
    heldWait_ = kBadgeWait;
    if (tick_) return;
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void StatusBar::ShowHeld()
{
    std::vector<std::pair<std::wstring, int>> held;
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

// Each message line on the bar, the one shown and those waiting, is wrapped again on its own: a
// line that still fits stays as it is, one that no longer does is split where it is.
void StatusBar::WrapAgain(float width)
{
    wrapWidth_ = width;
    std::deque<StatusLine> queue;
    const auto split = [&](const StatusLine& line) {
        std::vector<std::wstring> pieces = WrapMessage(line.text, width);
        if (pieces.size() < 2) return std::vector<StatusLine>{line};
        std::vector<StatusLine> lines;
        for (std::wstring& piece : pieces) {
            lines.push_back(line);
            lines.back().text = std::move(piece);
        }
        return lines;
    };
    if (current_.message && !current_.text.empty()) {
        std::vector<StatusLine> lines = split(current_);
        current_.text = std::move(lines.front().text);
        queue.insert(queue.end(), std::make_move_iterator(lines.begin() + 1),
                     std::make_move_iterator(lines.end()));
    }
    for (StatusLine& line : queue_) {
        if (!line.message) {
            queue.push_back(std::move(line));
            continue;
        }
        std::vector<StatusLine> lines = split(line);
        queue.insert(queue.end(), std::make_move_iterator(lines.begin()),
                     std::make_move_iterator(lines.end()));
    }
    queue_.swap(queue);
}

void StatusBar::SetStatus(const void* owner, const std::wstring& text, int level)
{
    if (nextLogger_) nextLogger_->Log(text, KnownLevel(level));
    ClearStatus(owner);
    entries_.push_back({text, IconForLevel(level), owner});
}

void StatusBar::ClearStatus(const void* owner)
{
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
    UI::Font* font = GetFont();
    const auto fits = [&](const std::wstring& line) { return Width(font, line) <= width; };
    // The longest tail of the word that fits behind the ellipsis; the ellipsis alone when none.
    // The width only shrinks as characters leave the front, so the first fitting cut is found
    // by halving instead of trying every one.
    const auto shortened = [&](const std::wstring& word) {
        size_t low = 1, high = word.size();  // the cut lies in [low, high]; high: nothing left
        while (low < high) {
            const size_t cut = low + (high - low) / 2;
            if (fits(kEllipsis + word.substr(cut)))
                high = cut;
            else
                low = cut + 1;
        }
        return kEllipsis + word.substr(std::min(low, word.size()));
    };

    std::vector<std::wstring> lines;
    for (size_t begin = 0;;) {
        const size_t newline = text.find(L'\n', begin);
        const size_t end = newline == std::wstring::npos ? text.size() : newline;
        const std::vector<std::wstring> words = SplitWords(text.substr(begin, end - begin));
        std::wstring line;
        for (size_t i = 0; i < words.size();) {
            if (fits(line + words[i])) {
                line += words[i++] + L' ';
            } else if (line.empty()) {
                lines.push_back(shortened(words[i++]));
            } else {
                lines.push_back(std::move(line));
                line.clear();
            }
        }
        if (!line.empty()) lines.push_back(std::move(line));
        if (end == text.size()) return lines;
        begin = end + 1;
    }
}

void StatusBar::OnTick(float seconds)
{
    if (!held_.empty() && (heldWait_ -= seconds) <= 0) ShowHeld();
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
    const uint32_t frames = std::max(atlas.GetFrameCount(sprite), 1u);
    const int frame = static_cast<int>(
        AnimationFrame(TheAppConfig.animation_speed->GetInRange() * time) % frames);
    const UI::SpriteFrame f = atlas.GetFrame(sprite, frame);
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
    if (!api_.empty()) {
        left = PaintBadges(dc, size.x);
        messageWidth_ = left - iconRoom - 3 * badgeSpacing;
    }
    if (!metricSet_.empty()) {
        const UI::TextLayout set = LayOut(badgeFont_, metricSet_);
        const float x = left - set.width - settings.res_spacing->GetFloat() - 1;
        dc.DrawTextLayout(kBadgeColor, set, UI::kAlignTopLeft, x,
                          settings.badge_offset->GetFloat());
        messageWidth_ = x - iconRoom - 3 * badgeSpacing;
    }
    if (messageWidth_ > 0 && messageWidth_ < wrapWidth_) WrapAgain(messageWidth_);

    dc.PushClip({0, 0}, size);
    if (!current_.text.empty()) {
        DrawIcon(dc, current_.icon);
        const double anim = settings.msg_anim_duration->GetInRange();
        const double shown = settings.msg_duration->GetInRange() - remaining_;
        const double offset = settings.msg_offset->GetInRange() * lineHeight;
        double out = 0, in = 0;
        // Without a positive duration the offsets would be infinite: no animation then.
        if (anim > 0) {
            if (current_.slideOut && anim > remaining_)
                out = (1 - Ease(remaining_ / anim)) * offset;
            if (current_.slideIn && anim > shown) in = (1 - Ease(shown / anim)) * offset;
        }
        const double y = std::floor((size.y - lineHeight) / 2 - out + in) - out + in;
        dc.DrawText(GetFont(), kMessageColor, current_.text, UI::kAlignTopLeft, iconRoom,
                    static_cast<float>(y));
    } else if (!entries_.empty()) {
        DrawIcon(dc, entries_.back().icon);
        dc.DrawText(GetFont(), kStatusColor, entries_.back().text, UI::kAlignTopLeft, iconRoom,
                    middle);
    }
    dc.PopClip();

    if (!region_.empty())
        dc.DrawText(GetFont(), kMessageColor, region_, UI::kAlignTopLeft, size.x / 2, middle);
    // Shown from the next frame on, wrapped to the room this one left: beside the badges that
    // came with the connection's first messages, else at the width there is.
    if (!held_.empty() && (messageWidth_ > 0 || AnyConnected())) ShowHeld();
}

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
    const uint32_t pillColor = GetVsyncShown() ? kBadgeColor : kVsyncOffColor;
    dc.DrawFilledNinePatch(roundedRectSprite_, pillColor, 0, {vx - 1, top - 1},
                           {vsync.width + 6, vsync.height + 2});
    dc.DrawTextLayout(kVsyncTextColor, vsync, UI::kAlignTopLeft, vx + 2, top);

    const UI::TextLayout resolution = LayOut(badgeFont_, resolution_);
    const float rx = (vx + r.left - 1) - resolution.width - resSpacing - 1;
    dc.DrawTextLayout(kBadgeColor, resolution, UI::kAlignTopLeft, rx, top);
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
    if (count == 0) {
        api_.clear();
        resolution_.clear();
        serverVsync_ = false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const SystemInfoEntry* entry = server_->GetSystemInfo(i);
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
    metricSet_ += std::to_wstring(std::distance(sets.begin(), found) + 1) + L'/' +
                  std::to_wstring(sets.size());
}

void StatusBar::OnSelectedApplicationChanged()
{
    if (!server_) return;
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
    RefreshDeviceVsync();
    const auto ended = [](ISchemeHandler* h) {
        return !h || h->GetState() == CONNECTION_DISCONNECTED;
    };
    if (!held_.empty() && ended(androidHandler_) && ended(tcpHandler_)) ShowHeld();
}

void StatusBar::SubscribeRegions()
{
    if (server_) regionSubscription_ = server_->AddRegionListener(this);
}

void StatusBar::RefreshDeviceVsync()
{
    const std::shared_ptr<Android::IDevice> device = android_ ? android_->GetDevice() : nullptr;
    deviceVsync_ = device && device->IsVsyncAvailable() ? device->GetVsync() : true;
}

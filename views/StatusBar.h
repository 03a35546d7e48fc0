#pragma once
// The strip along the top of the main window. Its left part shows one line at a time with an
// icon: transient messages (IMessageLogger), wrapped to the room left of the badges and queued,
// sliding in from below and out upwards, and between them the latest persistent status that an
// owner posted with SetStatus. Its right part shows what the measurement server reports of the
// target (graphics API, VSync, resolution, context) and the current metric set; the name of
// the region the application is in sits in the middle. Main thread only.
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/IMessageLogger.h"
#include "ServerAPI/IRegionListener.h"
#include "ServerAPI/ISchemeHandler.h"
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "android/IDevice.h"
#include "ui/Window.h"
#include "ui/WindowManager.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class SchemeHandlerAndroid;
class ServerAPI;

class StatusBar : public UI::Window,
                  public IMessageLogger,
                  public IServerListener,
                  public IConnectionStatusListener,
                  public Android::IDeviceListener,
                  public IRegionListener {
public:
    // One queued line.
    struct StatusLine {
        std::wstring text;
        int64_t icon = -1;  // sprite index, -1 none
        float displayTime = 0;
        bool slideOut = false;
        bool slideIn = false;
        // A line of a message: the message's whole text, where in it the line begins and its
        // place among the message's lines, so that the rest of the message can be wrapped again
        // as a whole when the room shrinks. Null for a status line.
        std::shared_ptr<const std::wstring> message = nullptr;
        size_t begin = 0;
        uint32_t index = 0;
    };

    // Either handler may be null (no such scheme).
    static UI::Handle<StatusBar> Create(const UI::AllocationInfo& alloc, ServerAPI* server,
                                        SchemeHandlerAndroid* android, ISchemeHandler* tcp);
    StatusBar(const UI::AllocationInfo& alloc, ServerAPI* server, SchemeHandlerAndroid* android,
              ISchemeHandler* tcp);

    // Receives every message and status text before the bar handles it.
    void SetNextLogger(IMessageLogger* logger) { nextLogger_ = logger; }

    // IMessageLogger: passes the message to the next logger and shows it.
    void Log(const std::wstring& text, int level) override;
    // Queues a transient message, wrapped into lines, without passing it on: for a short form
    // of a text that its sender has logged in full.
    void Show(const std::wstring& text, int level);
    // Logs a message about what a connection being made will show: passed on at once, shown from
    // the first frame after the connection's first messages came in (or after it ended, or
    // kBadgeWait seconds), beside the badges those brought if any. Badges that come later
    // narrow the room, and what is left of each message on the bar is wrapped again to it.
    void LogBesideBadges(const std::wstring& text, int level);
    static constexpr float kBadgeWait = 10;

    // Posts or replaces the owner's persistent status (one per owner; the owner is any address
    // that identifies the source). A null owner throws std::invalid_argument("owner").
    void SetStatus(const void* owner, const std::wstring& text, int level);
    void ClearStatus(const void* owner);

    // The lines of a text as the bar shows them: cut at line breaks, broken between words to
    // fit the width in the bar's font, a word too wide alone shortened from the front.
    std::vector<std::wstring> WrapMessage(const std::wstring& text, float width) const;

    // IServerListener
    void OnMetricListChanged() override { OnMetricSetChanged(); }
    void OnMetricSetChanged() override;
    void OnSelectedApplicationChanged() override;
    void OnSystemInfoChanged() override;
    // IConnectionStatusListener
    void OnConnectionStateChanged() override;
    // Android::IDeviceListener
    void OnInitialized(std::shared_ptr<Android::IDevice>) override { RefreshDeviceVsync(); }
    void OnOptionValue(std::shared_ptr<Android::IDevice>, Android::DeviceOptions, int) override
    {
        RefreshDeviceVsync();
    }
    void OnOptionsApplied(std::shared_ptr<Android::IDevice>) override { RefreshDeviceVsync(); }
    // IRegionListener
    void OnRegion(const std::string& name, bool begin, double time) override;

    void OnPaint(UI::DrawContext& dc) override;
    void OnTick(float seconds) override;

    // What the bar holds, for its owner and its tests.
    const std::wstring& GetCurrentText() const { return current_.text; }
    float GetRemainingTime() const { return remaining_; }
    const std::deque<StatusLine>& GetQueue() const { return queue_; }
    bool IsAnimating() const { return tick_ != nullptr; }
    // The last status posted, empty without one.
    std::wstring GetStatusText() const;
    const std::wstring& GetApiText() const { return api_; }
    const std::wstring& GetResolutionText() const { return resolution_; }
    const std::wstring& GetContextText() const { return context_; }
    const std::wstring& GetMetricSetText() const { return metricSet_; }
    const std::wstring& GetRegionText() const { return region_; }
    bool GetVsyncShown() const { return serverVsync_ && deviceVsync_; }
    float GetMessageWidth() const { return messageWidth_; }

protected:
    ~StatusBar() override;

private:
    struct StatusEntry {
        std::wstring text;
        int64_t icon = -1;
        const void* owner = nullptr;
    };
    struct WrappedLine {
        std::wstring text;
        size_t begin = 0;  // where its first word begins in the wrapped text
    };
    // A text cut to a room, kept while the text, the room and the font stay: the bar paints
    // every frame.
    struct CutText {
        std::wstring text;
        float width = 0;
        const UI::Font* font = nullptr;
        std::wstring cut;
        float cutWidth = 0;  // what it covers drawn
    };

    std::vector<WrappedLine> WrapLines(const std::wstring& text, float width) const;
    // The text whole when it fits the width (trailing blanks draw nothing and do not count),
    // else its longest beginning that fits followed by "...", or nothing when not even that fits.
    std::wstring CutToWidth(const std::wstring& text, float width) const;
    const CutText& Cut(CutText& cache, const std::wstring& text, float width) const;
    int64_t IconForLevel(int level) const;
    void DrawIcon(UI::DrawContext& dc, int64_t icon) const;
    // The left edge of what it drew, or W without a badge.
    float PaintBadges(UI::DrawContext& dc, float width);
    void RefreshDeviceVsync();
    void SubscribeRegions();
    void ShowHeld();
    bool AnyConnected() const;
    void WrapAgain(float width);
    void DropOldestLines(size_t incoming);
    // The message's lines from the one given on, wrapped again to the width: at most as many as
    // keep the message within statusbar.max_lines lines.
    std::vector<StatusLine> RewrapFrom(const StatusLine& first, float width) const;

    IMessageLogger* nextLogger_ = nullptr;
    ISchemeHandler* androidHandler_;
    ISchemeHandler* tcpHandler_;
    SchemeHandlerAndroid* android_;  // the same object as androidHandler_, for its device
    std::unique_ptr<Subscription> androidStatus_;
    std::unique_ptr<Android::Subscription> deviceSubscription_;
    bool deviceSubscribed_ = false;
    bool tcpSubscribed_ = false;
    std::deque<StatusLine> queue_;
    std::vector<std::pair<std::wstring, int>> held_;  // messages waiting for the badges
    float heldWait_ = 0;
    std::unique_ptr<UI::TickSubscription> tick_;
    StatusLine current_;  // its display time unused: remaining_ counts down instead
    float remaining_ = 0;
    std::vector<StatusEntry> entries_;
    std::wstring resolution_;
    std::wstring api_;
    std::wstring region_;
    std::wstring context_;
    std::wstring metricSet_;
    bool serverVsync_ = false;
    bool deviceVsync_ = true;
    UI::Font* badgeFont_;
    float messageWidth_ = 0;
    float wrapWidth_ = 0;  // the widest room a line on the bar was wrapped to
    CutText shownCut_;     // the message or status line drawn
    CutText regionCut_;
    int rectSprite_;
    int roundedRectSprite_;
    ServerAPI* server_;
    std::unique_ptr<Subscription> serverSubscription_;
    std::unique_ptr<Subscription> tcpStatus_;
    std::unique_ptr<Subscription> regionSubscription_;
};

/*
 * Builds the side bar's three sections, each a title bar over its content, and keeps them stacked
 * in the column. Layout places the metrics title and list at the top, then the override title and
 * list while there are rows, then the platform title and panel while the panel is visible. Changes
 * to the lists' preferred sizes feed UpdatePreferredSize, and changes to the panel's size or
 * visibility feed Layout. The server listener rebuilds the override rows, sorted with a
 * disable-all entry first, and keeps their radio icons and current row in step with the server's
 * current override. The selecting_ flag stops row changes the side bar makes itself from going
 * back to the server as selections.
 */
#include "views/SideBar.h"

#include "server/ServerAPI.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/SpriteAtlas.h"
#include "ui/Text.h"
#include "views/CompareUpperCase.h"
#include "views/MetricListData.h"
#include "views/PlatformPanel.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Radio frames of the override rows.
constexpr int kRadioOff = 0;
constexpr int kRadioOn = 1;
// The widths of the side bar's sections are made for a name this long.
constexpr wchar_t kWidthSample[] = L"Some Very Long Metric Name";
// Rows the metric list keeps at least, when it has as many.
constexpr float kMinMetricLines = 5;

// Preferred content width plus the left and right borders: the outer extent that Layout and the
// side bar's own preferred size work with.
float PreferredOuterWidth(const UI::Container& c)
{
    return c.GetPreferredSize().x + c.GetBorderLeft() + c.GetBorderRight();
}

float PreferredOuterHeight(const UI::Container& c)
{
    return c.GetPreferredSize().y + c.GetBorderTop() + c.GetBorderBottom();
}

void Place(UI::Container& c, float y, float width, float height)
{
    c.SetOuterPosition(0, y);
    c.SetOuterSize(width, height);
}

// Matches either name without regard to case, via CompareUpperCase.
bool IsDisableAll(const std::wstring& name)
{
    return CompareUpperCase(name, L"DISABLE ALL") == 0 ||
           CompareUpperCase(name, L"DISABLE ALL OVERRIDES") == 0;
}

// By upper-cased name, the "disable all" entry first.
bool OverrideBefore(const StateOverride& a, const StateOverride& b)
{
    const bool aDisablesAll = IsDisableAll(a.name);
    // When exactly one of the two disables all, that one sorts first; otherwise the upper-cased
    // names decide, so "DISABLE ALL" comes before "alpha", and "alpha" comes before "Beta".
    if (aDisablesAll != IsDisableAll(b.name)) return aDisablesAll;
    return CompareUpperCase(a.name, b.name) < 0;
}

UI::Handle<UI::Text> MakeTitle(const UI::AllocationInfo& alloc, const wchar_t* text)
{
    return UI::Text::Create(alloc, text, UI::kAlignTopLeft, 0, 0);
}

void SetTitleSprite(UI::Text& title, int sprite)
{
    title.SetSprite(sprite, 0,
                    UI::Window::kBackgroundLayer | UI::Window::kBorderLayer |
                        UI::Window::kSetSprite | UI::Window::kSetFrame |
                        UI::Window::kBordersFromFrame);
}

}  // namespace

UI::Handle<SideBar> SideBar::Create(const UI::AllocationInfo& alloc, MetricListData* metrics,
                                    ServerAPI* server, SchemeHandlerAndroid* android)
{
    return UI::MakeHandle<SideBar>(alloc, metrics, server, android);
}

SideBar::SideBar(const UI::AllocationInfo& alloc, MetricListData* metrics, ServerAPI* server,
                 SchemeHandlerAndroid* android)
    : UI::Container(alloc),
      radioSprite_(GetSpriteAtlas().Find("ui/radio")),
      server_(server)
{
    platformPanel_ = PlatformPanel::Create(alloc, android, server);
    AddChild(platformPanel_);
    platformTitle_ = MakeTitle(alloc, L"PLATFORM SETTINGS");
    AddChild(platformTitle_);
    stateOverrides_ = StateOverrideList::Create(alloc, 0, 0, 0, 0);
    AddChild(stateOverrides_);
    stateOverridesTitle_ = MakeTitle(alloc, L"STATE OVERRIDES");
    AddChild(stateOverridesTitle_);
    metricList_ = UI::List::Create(alloc, metrics, 0, 0, 100, 100);
    AddChild(metricList_);
    metricsTitle_ = MakeTitle(alloc, L"METRICS");
    AddChild(metricsTitle_);

    // The held subscription is what brings OnStateOverridesChanged and
    // OnCurrentStateOverrideChanged here; the destructor releases it.
    subscription_ = server_->AddServerListener(this);

    // Every section gets the width of the sample name in the side bar's font as its preferred
    // width, or 0 when no font is set.
    const float width = GetFont() ? GetFont()->LayoutText(kWidthSample).width : 0;
    const int titleSprite = GetSpriteAtlas().Find("orv/title");

    SetTitleSprite(*metricsTitle_, titleSprite);
    metricList_->SetPreferredSize(width, 0);
    metricList_->SetShowSelection(false);
    // Any change to a list's preferred size recomputes the side bar's own preferred size.
    metricList_->PreferredSizeCallback = [this](float, float) { UpdatePreferredSize(); };

    SetTitleSprite(*stateOverridesTitle_, titleSprite);
    stateOverrides_->SetPreferredSize(width, 0);
    stateOverrides_->SetShowSelection(false);
    stateOverrides_->PreferredSizeCallback = [this](float, float) { UpdatePreferredSize(); };
    stateOverrides_->OnSelect = [this](unsigned row) { OnStateOverrideSelected(row); };

    SetTitleSprite(*platformTitle_, titleSprite);
    platformPanel_->SetPreferredSize(width, 0);
    // The panel starts hidden, so the first Layout leaves out the platform section; the
    // VisibilityCallback lays the column out again whenever that changes.
    platformPanel_->SetVisible(false);
    platformPanel_->PreferredSizeCallback = [this](float, float) { OnPlatformPanelResized(); };
    platformPanel_->VisibilityCallback = [this](UI::Container*) { Layout(); };

    // The callbacks fire only on later changes, so the preferred size, the panel's size and the
    // layout are computed once here.
    UpdatePreferredSize();
    const UI::Vec2 panelSize = platformPanel_->GetPreferredSize();
    platformPanel_->SetSize(panelSize.x, panelSize.y);
    Layout();
}

SideBar::~SideBar()
{
    // The server subscription is released before any member handle is destroyed, so no server
    // notice reaches lists that are being torn down.
    subscription_.reset();
}

void SideBar::OnResized(float, float)
{
    Layout();
}

void SideBar::UpdatePreferredSize()
{
    // Width is the wider of the two lists, and height is the sum of both lists' outer heights; the
    // titles and the platform panel are not counted.
    SetPreferredSize(
        std::max(PreferredOuterWidth(*metricList_), PreferredOuterWidth(*stateOverrides_)),
        PreferredOuterHeight(*metricList_) + PreferredOuterHeight(*stateOverrides_));
}

void SideBar::OnPlatformPanelResized()
{
    const UI::Vec2 size = platformPanel_->GetPreferredSize();
    platformPanel_->SetSize(size.x, size.y);
    Layout();
}

void SideBar::Layout()
{
    const float width = GetSize().x;
    const float height = GetSize().y;
    UI::List& metrics = *metricList_;
    // m is the least height the metric list keeps: five rows plus its borders, or its content
    // height when that is smaller. With a 20-pixel line and 1-pixel borders that gives 102, while
    // a list whose content is 60 high keeps 60.
    const float m = std::min(kMinMetricLines * metrics.GetLineHeight() + metrics.GetBorderTop() +
                                 metrics.GetBorderBottom(),
                             metrics.GetContentHeight());
    // The override section exists only while the list has rows; the platform section follows the
    // panel's visibility.
    const bool stateSection = stateOverrides_->GetRowCount() > 0;
    const bool platformSection = platformPanel_->IsVisible();

    // rest is the height left for the contents once the titles of the sections shown are taken
    // off.
    float rest = height - metricsTitle_->GetOuterSize().y;
    if (stateSection) rest -= stateOverridesTitle_->GetOuterSize().y;
    if (platformSection) rest -= platformTitle_->GetOuterSize().y;
    const float p = platformSection ? PreferredOuterHeight(*platformPanel_) : 0;
    // Never negative: a column too short for everything squeezes the override list first.
    const float s = stateSection ? std::max(0.0f, std::min(stateOverrides_->GetContentHeight() +
                                                               stateOverrides_->GetBorderTop() +
                                                               stateOverrides_->GetBorderBottom(),
                                                           rest - m - p))
                                 : 0;
    // The metric list takes whatever the other two leave, but never less than m. With rest 400, m
    // 102, p 150 and overrides wanting 80, s is 80 and the metrics get 170. With rest 300, s is
    // max(0, min(80, 48)) = 48 and the metrics get 102.
    const float mHeight = std::max(rest - s - p, m);

    float y = 0;
    const float metricsTitleHeight = metricsTitle_->GetOuterSize().y;
    Place(*metricsTitle_, y, width, metricsTitleHeight);
    y += metricsTitleHeight;
    Place(metrics, y, width, mHeight);
    y += mHeight;

    // A hidden section is only made invisible; its position and size stay as last placed.
    stateOverridesTitle_->SetVisible(stateSection);
    stateOverrides_->SetVisible(stateSection);
    if (stateSection) {
        const float titleHeight = stateOverridesTitle_->GetOuterSize().y;
        Place(*stateOverridesTitle_, y, width, titleHeight);
        y += titleHeight;
        Place(*stateOverrides_, y, width, s);
        y += s;
    }

    platformTitle_->SetVisible(platformSection);
    if (platformSection) {
        const float titleHeight = platformTitle_->GetOuterSize().y;
        Place(*platformTitle_, y, width, titleHeight);
        y += titleHeight;
        Place(*platformPanel_, y, width, p);
    }
}

void SideBar::OnStateOverridesChanged()
{
    // selecting_ stays set while rows are cleared and added, so any OnStateOverrideSelected the
    // list raises meanwhile only updates icons and sends nothing to the server.
    selecting_ = true;
    stateOverrides_->Clear();
    // The overrides are copied out by index into a vector sized to the server's count and sorted
    // with OverrideBefore; each row keeps the override's id as its row data.
    std::vector<StateOverride> entries(server_->GetStateOverrideCount());
    for (uint32_t i = 0; i < entries.size(); ++i) server_->GetStateOverride(i, entries[i]);
    std::sort(entries.begin(), entries.end(), OverrideBefore);
    for (const StateOverride& entry : entries) {
        const unsigned row = stateOverrides_->AddRow(entry.name, entry.id);
        stateOverrides_->SetRowIcon(row, radioSprite_, kRadioOff);
    }
    selecting_ = false;
    // After the rebuild, the current row is matched again to the server's current override, and
    // Layout shows or hides the section for the new row count.
    OnCurrentStateOverrideChanged();
    Layout();
}

void SideBar::OnCurrentStateOverrideChanged()
{
    selecting_ = true;
    const int32_t current = server_->GetCurrentStateOverride();
    StateOverrideList& list = *stateOverrides_;
    unsigned match = UI::List::kNoRow;
    // Finds the first row whose data equals the server's current override id; match stays kNoRow
    // when no row does.
    for (unsigned row = 0; row < list.GetRowCount() && match == UI::List::kNoRow; ++row)
        if (list.GetRowData(row) == current) match = row;
    list.SetCurrentRow(match, match != UI::List::kNoRow);
    selecting_ = false;
}

void SideBar::OnStateOverrideSelected(unsigned row)
{
    StateOverrideList& list = *stateOverrides_;
    // Icons are set before the selecting_ check, so the radio frames follow the current row also
    // for changes the side bar makes itself. Every row other than row gets kRadioOff, so all rows
    // do when row is kNoRow.
    for (unsigned r = 0; r < list.GetRowCount(); ++r)
        list.SetRowIcon(r, radioSprite_, r == row ? kRadioOn : kRadioOff);
    if (selecting_) return;
    // When the selection is cleared, the row of the server's current override is chosen again and
    // nothing is sent.
    if (row == UI::List::kNoRow) {
        OnCurrentStateOverrideChanged();
        return;
    }
    // The row data is the override id stored in OnStateOverridesChanged, narrowed back to int32_t
    // for the server.
    server_->SelectStateOverride(static_cast<int32_t>(list.GetRowData(row)));
}

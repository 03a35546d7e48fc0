#pragma once
// The left column of the main window: "METRICS" with the metric list (rows dragged onto the
// charts), "STATE OVERRIDES" with one radio row per state override of the server, and
// "PLATFORM SETTINGS" with the platform panel, each section under a title bar and sized to
// the column's height on every resize. Main thread only.
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "ui/Container.h"

#include <memory>

class MetricListData;
class PlatformPanel;
class SchemeHandlerAndroid;
class ServerAPI;

namespace UI {
class List;
class ListDataSourceDefault;
template <class Source, class View> class ListAdapter;
class Text;
}  // namespace UI

class SideBar : public UI::Container, public IServerListener {
public:
    using StateOverrideList = UI::ListAdapter<UI::ListDataSourceDefault, UI::List>;

    // The metric list shows metrics (not owned); the scheme handler and the server go to the
    // platform panel.
    static UI::Handle<SideBar> Create(const UI::AllocationInfo& alloc, MetricListData* metrics,
                                      ServerAPI* server, SchemeHandlerAndroid* android);
    SideBar(const UI::AllocationInfo& alloc, MetricListData* metrics, ServerAPI* server,
            SchemeHandlerAndroid* android);

    void OnResized(float width, float height) override;

    // IServerListener
    void OnStateOverridesChanged() override;
    void OnCurrentStateOverrideChanged() override;

    // The state-override list's new current row (List::kNoRow for none).
    void OnStateOverrideSelected(unsigned row);

    UI::List* GetMetricList() const { return metricList_.Get(); }
    StateOverrideList* GetStateOverrideList() const { return stateOverrides_.Get(); }
    PlatformPanel* GetPlatformPanel() const { return platformPanel_.Get(); }
    UI::Text* GetMetricsTitle() const { return metricsTitle_.Get(); }
    UI::Text* GetStateOverridesTitle() const { return stateOverridesTitle_.Get(); }
    UI::Text* GetPlatformTitle() const { return platformTitle_.Get(); }

protected:
    ~SideBar() override;

private:
    void Layout();
    void UpdatePreferredSize();
    void OnPlatformPanelResized();

    int radioSprite_;
    UI::Handle<PlatformPanel> platformPanel_;
    UI::Handle<UI::Text> platformTitle_;
    UI::Handle<StateOverrideList> stateOverrides_;
    UI::Handle<UI::Text> stateOverridesTitle_;
    UI::Handle<UI::List> metricList_;
    UI::Handle<UI::Text> metricsTitle_;
    ServerAPI* server_;
    std::unique_ptr<Subscription> subscription_;
    bool selecting_ = false;  // set while the side bar itself changes the override selection
};

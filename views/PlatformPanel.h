#pragma once
// The side bar's panel of platform switches for the connected target: "VSync" (an override the
// measurement server offers), and for an Android device "USB Charging" and the "CPU, MHz"
// frequency range. Only what the server or the device offers is shown, stacked from the top;
// the panel hides itself when nothing is offered and reports the height it needs as its
// preferred size. Main thread only.
#include "ServerAPI/IConnectionStatusListener.h"
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "android/IDevice.h"
#include "ui/Window.h"

#include <cstddef>
#include <memory>

class SchemeHandlerAndroid;
class ServerAPI;

namespace UI {
class CheckBox;
class RangeSlider;
}  // namespace UI

class PlatformPanel : public UI::Window,
                      public IConnectionStatusListener,
                      public Android::IDeviceListener,
                      public IServerListener {
public:
    // Added to the content height for the preferred height.
    static constexpr float kBottomMargin = 5;

    static UI::Handle<PlatformPanel> Create(const UI::AllocationInfo& alloc,
                                            SchemeHandlerAndroid* android, ServerAPI* server);
    PlatformPanel(const UI::AllocationInfo& alloc, SchemeHandlerAndroid* android,
                  ServerAPI* server);

    // What the user's changes send.
    void OnVsyncToggled();
    void OnUsbChargingToggled();
    void OnFrequencyRangeChanged(size_t low, size_t high);

    // IServerListener: the server's "VSyncOvEnabled" system value.
    void OnSystemInfoChanged() override;
    // IConnectionStatusListener: the Android scheme's state.
    void OnConnectionStateChanged() override;
    // Android::IDeviceListener
    void OnInitialized(std::shared_ptr<Android::IDevice> device) override;
    void OnOptionValue(std::shared_ptr<Android::IDevice> device, Android::DeviceOptions option,
                       int value) override;
    void OnOptionsApplied(std::shared_ptr<Android::IDevice> device) override;

    void OnResized(float width, float height) override;

    UI::CheckBox* GetVsyncBox() const { return vsync_.Get(); }
    UI::CheckBox* GetUsbChargingBox() const { return usbCharging_.Get(); }
    UI::RangeSlider* GetFrequencySlider() const { return frequency_.Get(); }
    // The stacked visible controls, each followed by platform_panel.spacing.
    float GetContentHeight() const { return contentHeight_; }

protected:
    ~PlatformPanel() override;

private:
    void Layout(float width);
    // Lays out at the current client width and asks for the content height.
    void UpdatePreferredSize();
    void UpdateFromDevice(Android::IDevice& device);

    SchemeHandlerAndroid* android_;
    std::unique_ptr<Subscription> statusSubscription_;
    std::unique_ptr<Android::Subscription> deviceSubscription_;  // held while connected
    UI::Handle<UI::CheckBox> vsync_;
    UI::Handle<UI::CheckBox> usbCharging_;
    UI::Handle<UI::RangeSlider> frequency_;
    float contentHeight_ = 0;
    ServerAPI* server_;
    std::unique_ptr<Subscription> serverSubscription_;
};

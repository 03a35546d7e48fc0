/*
 * Keeps the platform switches in step with two sources: the server's system values, which can only
 * reveal and set the VSync box, and the Android scheme's connected device, which supplies
 * availability, current values and frequency steps for all three controls. The constructor starts
 * everything hidden and subscribes to both. A device subscription is made once per connection and
 * dropped on disconnect, and the user's USB and frequency changes reach the device only while it
 * is held. Changes to which controls are shown are followed by a relayout that stacks the shown
 * controls and reports their height as the preferred size.
 */
#include "views/PlatformPanel.h"

#include "android/SchemeHandlerAndroid.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "ui/CheckBox.h"
#include "ui/RangeSlider.h"
#include "ui/SpriteAtlas.h"

#include <string>
#include <vector>

namespace {

constexpr float kSliderWidth = 100;
constexpr float kSliderHeight = 40;

}  // namespace

UI::Handle<PlatformPanel> PlatformPanel::Create(const UI::AllocationInfo& alloc,
                                                SchemeHandlerAndroid* android, ServerAPI* server)
{
    return UI::MakeHandle<PlatformPanel>(alloc, android, server);
}

PlatformPanel::PlatformPanel(const UI::AllocationInfo& alloc, SchemeHandlerAndroid* android,
                             ServerAPI* server)
    : UI::Window(alloc),
      android_(android),
      server_(server)
{
    vsync_ = UI::CheckBox::Create(alloc, L"VSync", 0, 0);
    usbCharging_ = UI::CheckBox::Create(alloc, L"USB Charging", 0, 0);
    frequency_ = UI::RangeSlider::Create(alloc, L"CPU, MHz", 0, 0, kSliderWidth, kSliderHeight);
    AddChild(vsync_);
    AddChild(usbCharging_);
    AddChild(frequency_);

    // Both of these subscriptions live as long as the panel; the device one is made later, in
    // OnConnectionStateChanged.
    serverSubscription_ = server_->AddServerListener(this);
    statusSubscription_ =
        android_->AddStatusListener(static_cast<IConnectionStatusListener*>(this));

    vsync_->ClickCallback = [this] { OnVsyncToggled(); };
    usbCharging_->ClickCallback = [this] { OnUsbChargingToggled(); };
    frequency_->SelectionCallback = [this](size_t low, size_t high) {
        OnFrequencyRangeChanged(low, high);
    };
    vsync_->SetShadow(false);
    usbCharging_->SetShadow(false);
    // Nothing shows until the server or the device reports what it offers.
    vsync_->SetVisible(false);
    usbCharging_->SetVisible(false);
    frequency_->SetVisible(false);

    SetSprite(GetSpriteAtlas().Find("ui/list"), 0, kAllFromSprite);
}

PlatformPanel::~PlatformPanel() = default;

void PlatformPanel::OnVsyncToggled()
{
    server_->SetPlatformOption(vsync_->IsChecked() ? 1 : 0);
}

void PlatformPanel::OnUsbChargingToggled()
{
    // Without a device subscription the panel is not following a connected device, so the change
    // is not sent.
    if (!deviceSubscription_) return;
    if (std::shared_ptr<Android::IDevice> device = android_->GetDevice())
        device->SetUsbCharging(usbCharging_->IsChecked(), true);
}

void PlatformPanel::OnFrequencyRangeChanged(size_t low, size_t high)
{
    if (!deviceSubscription_) return;
    if (std::shared_ptr<Android::IDevice> device = android_->GetDevice())
        device->SetFrequencyStep(static_cast<unsigned>(low), static_cast<unsigned>(high), true);
}

void PlatformPanel::OnSystemInfoChanged()
{
    // Every entry is checked, so the panel shows whenever the value exists; the box is checked
    // only for the exact text ON, and any other value clears it.
    for (uint32_t i = 0; i < server_->GetSystemInfoCount(); ++i) {
        const SystemInfoEntry* entry = server_->GetSystemInfo(i);
        if (!entry || entry->name != L"VSyncOvEnabled") continue;
        SetVisible(true);
        vsync_->SetVisible(true);
        vsync_->SetChecked(entry->value == L"ON");
    }
    UpdatePreferredSize();
}

void PlatformPanel::OnConnectionStateChanged()
{
    const ConnectionState state = android_->GetState();
    // A disconnect drops the device subscription, so the next connect subscribes afresh.
    if (state == CONNECTION_DISCONNECTED) {
        deviceSubscription_.reset();
        SetVisible(false);
        return;
    }
    // Subscribes at most once per connection and only in the connected state, then calls
    // OnInitialized directly to fill the controls from the device at once.
    if (deviceSubscription_ || state != CONNECTION_CONNECTED) return;
    std::shared_ptr<Android::IDevice> device = android_->GetDevice();
    if (!device) return;
    deviceSubscription_ = device->Subscribe(static_cast<Android::IDeviceListener*>(this));
    OnInitialized(device);
}

void PlatformPanel::OnInitialized(std::shared_ptr<Android::IDevice> device)
{
    if (!device->IsVsyncAvailable() && !device->IsUsbChargingAvailable() &&
        !device->IsFrequencyAvailable()) {
        SetVisible(false);
        return;
    }
    SetVisible(true);
    // The device reports kHz; the labels are whole MHz.
    std::vector<std::wstring> labels;
    // Integer division truncates: a step of 1804800 kHz is labelled 1804, and one below 1000 kHz
    // would be 0.
    for (int step = 0; step < device->GetFrequencyCount(); ++step) {
        const auto kHz = static_cast<unsigned>(device->GetFrequency(static_cast<unsigned>(step)));
        labels.push_back(std::to_wstring(kHz / 1000));
    }
    frequency_->SetLabels(labels.size(), labels.data());
    UpdateFromDevice(*device);
    UpdatePreferredSize();
}

void PlatformPanel::OnOptionValue(std::shared_ptr<Android::IDevice>, Android::DeviceOptions option,
                                  int value)
{
    switch (option) {
    case Android::Vsync:
        vsync_->SetChecked(value != 0);
        break;
    case Android::UsbCharging:
        usbCharging_->SetChecked(value != 0);
        break;
    case Android::FrequencyMin:
        // Each option carries one end of the range; -1 is passed for the end it does not name.
        frequency_->SetSelection(value, -1, true, false);
        break;
    case Android::FrequencyMax:
        frequency_->SetSelection(-1, value, true, false);
        break;
    default:
        break;
    }
}

void PlatformPanel::OnOptionsApplied(std::shared_ptr<Android::IDevice> device)
{
    UpdateFromDevice(*device);
}

void PlatformPanel::UpdateFromDevice(Android::IDevice& device)
{
    vsync_->SetVisible(device.IsVsyncAvailable());
    vsync_->SetChecked(device.GetVsync());
    usbCharging_->SetVisible(device.IsUsbChargingAvailable());
    usbCharging_->SetChecked(device.GetUsbCharging());
    frequency_->SetVisible(device.IsFrequencyAvailable());
    int low = 0;
    int high = 0;
    device.GetFrequencyStep(low, high);
    frequency_->SetSelection(low, high, false, false);
    // Hides the panel when the device offers nothing, even if the server offered VSync, but never
    // shows it; showing is left to OnInitialized and OnSystemInfoChanged.
    if (!device.IsVsyncAvailable() && !device.IsUsbChargingAvailable() &&
        !device.IsFrequencyAvailable()) {
        SetVisible(false);
    }
}

void PlatformPanel::OnResized(float width, float)
{
    Layout(width);
}

void PlatformPanel::Layout(float width)
{
    const float spacing = TheAppConfig.platform_panel.spacing->GetFloat();
    float y = 0;
    for (UI::Window* control :
         {static_cast<UI::Window*>(vsync_.Get()), static_cast<UI::Window*>(usbCharging_.Get()),
          static_cast<UI::Window*>(frequency_.Get())}) {
        // Hidden controls take no space; each shown one gets the full width and its height plus
        // borders, followed by spacing, even after the last: heights 30 and 40 with spacing 4 give
        // tops 0 and 34 and a content height of 78.
        if (!control->IsVisibleInTree()) continue;
        const float height =
            control->GetSize().y + control->GetBorderTop() + control->GetBorderBottom();
        control->SetOuterPosition(0, y);
        control->SetOuterSize(width, height);
        y += height + spacing;
    }
    contentHeight_ = y;
}

void PlatformPanel::UpdatePreferredSize()
{
    Layout(GetSize().x);
    // With the example's 78, the preferred height is 78 plus kBottomMargin, 83.
    SetPreferredSize(GetSize().x, contentHeight_ + kBottomMargin);
}

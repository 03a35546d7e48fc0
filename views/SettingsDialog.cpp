/*
 * Builds the dialog's controls from the current AppConfig values and stacks them below the title.
 * On OK, Apply writes them back before the dialog closes with kResultApplied. Each edit of the
 * folder drops any running probe and schedules a new one. OnTick counts that delay down, starts a
 * device manager on the folder joined with the adb binary name, and pumps it with Update while it
 * is busy. FinishProbe then sets or clears the edit's error icon. The constructor starts one probe
 * at once, so the icon reflects the stored folder as soon as the dialog opens.
 */
#include "views/SettingsDialog.h"

#include "Utils/PathUtils.h"
#include "config/Utf8.h"
#include "settings/AppConfig.h"
#include "ui/ColorTable.h"
#include "ui/DrawContext.h"
#include "ui/FontRegistry.h"
#include "ui/SpriteAtlas.h"

#include <exception>

namespace {

constexpr float kWidth = 540;
constexpr float kHeight = 205;
constexpr float kGap = 5;

// Every one of the kStateCount button states gets the same text colour, so the label keeps one
// colour whatever state the box is in; the text shadow is turned off.
void StyleCheckBox(UI::CheckBox& box, uint32_t color)
{
    box.SetShadow(false);
    for (int state = 0; state < UI::ButtonBase::kStateCount; ++state)
        box.SetTextColor(UI::ButtonBase::State(state), color);
}

}  // namespace

UI::Handle<SettingsDialog> SettingsDialog::Create(const UI::AllocationInfo& alloc)
{
    return UI::MakeHandle<SettingsDialog>(alloc);
}

SettingsDialog::SettingsDialog(const UI::AllocationInfo& alloc)
    : UI::Dialog(alloc),
      label_(UI::Text::Create(alloc, L"ADB path:", UI::kAlignTopLeft, 0, 0)),
      folder_(UI::Edit::Create(alloc, 0, 0, 0)),
      autoUpdate_(UI::CheckBox::Create(alloc, L" Enable auto-update", 0, 0)),
      activities_(UI::CheckBox::Create(alloc, L" Show all Android activities", 0, 0)),
      ok_(UI::ImageButton::Create(alloc, "orv/button/ok", 0, 0)),
      cancel_(UI::ImageButton::Create(alloc, "orv/button/cancel", 0, 0))
{
    AddChild(label_);
    AddChild(folder_);
    AddChild(autoUpdate_);
    AddChild(activities_);
    AddChild(ok_);
    AddChild(cancel_);
    // OnTick drives the probe delay and the probe's updates; the subscription is taken only when a
    // window manager is present.
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);

    SetTitleFont(GetFontRegistry().Find("ui/font/title"));
    SetOuterSize(kWidth, kHeight);
    SetText(L"Settings");
    SetMovable(false);
    // Read after SetOuterSize, so this is the room inside the borders; every control below is
    // placed within it.
    const float width = GetSize().x;
    const uint32_t textColor = UI::ColorTable["dialogTextNormal"];

    label_->SetWordWrap(false);
    label_->SetOuterPosition(7, 5);
    label_->SetColor(textColor);

    const UI::Vec2 editSize = folder_->GetOuterSize();
    // The edit keeps its own height and spans the width less 6 pixels on each side, matching its x
    // of 6.
    folder_->SetOuterSize(width - 12, editSize.y);
    folder_->SetOuterPosition(6, label_->GetOuterBottom() + kGap);
    folder_->SetText(TheAppConfig.android.adb_dir->GetValue());
    folder_->SetFont(GetFontRegistry().Find("ui/font/main_unicode"));

    StyleCheckBox(*autoUpdate_, textColor);
    autoUpdate_->SetOuterPosition(5, folder_->GetOuterBottom() + kGap);
    autoUpdate_->SetChecked(TheAppConfig.software_update.enabled->Get());
    const bool bundle = TheAppConfig.is_tessline_bundle->Get();
    // In the bundle the auto-update box is hidden, and the activities box below takes its top
    // instead of its bottom, so no empty row is left.
    if (bundle) autoUpdate_->SetVisible(false);

    StyleCheckBox(*activities_, textColor);
    const float activitiesTop =
        (bundle ? autoUpdate_->GetOuterPosition().y : autoUpdate_->GetOuterBottom()) + kGap;
    activities_->SetOuterPosition(5, activitiesTop);
    activities_->SetChecked(TheAppConfig.android.show_all_activities->Get());

    const float cancelWidth = cancel_->GetOuterSize().x;
    // Cancel sits kGap from the right edge and OK 20 pixels left of it, both on the activities
    // row; the dialog's height then ends kGap below Cancel.
    cancel_->SetOuterPosition(width - kGap - cancelWidth, activitiesTop);
    cancel_->ClickCallback = [this] { Close(kResultCancelled); };
    ok_->SetOuterPosition(cancel_->GetOuterPosition().x - 20 - ok_->GetOuterSize().x,
                          activitiesTop);
    ok_->ClickCallback = [this] { OnOk(); };

    SetSize(width, cancel_->GetOuterBottom() + kGap);

    // The edit's callback is bound last: filling it above is not a keystroke.
    folder_->OnChange = [this] { OnFolderChanged(); };
    // The first probe checks the folder stored in the config, without waiting kProbeDelay.
    StartProbe();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::OnFocusChanged(bool focused)
{
    if (!focused) return;
    // Whenever the dialog gains focus, keyboard focus moves on to the folder edit, so typing
    // reaches it directly.
    if (UI::WindowManager* manager = GetWindowManager()) manager->SetFocus(folder_.Get());
}

void SettingsDialog::OnOk()
{
    // The settings are written before the dialog closes with kResultApplied.
    Apply();
    Close(kResultApplied);
}

void SettingsDialog::Apply()
{
    // Writing the folder recreates the device manager, which drops an Android connection:
    // only a changed folder is written. The two forced values are written every time.
    AppConfig& config = TheAppConfig;
    const std::wstring& folder = folder_->GetText();
    if (folder != config.android.adb_dir->GetValue()) config.android.adb_dir->SetValue(folder);
    config.android.install_tracing->SetValue(false);
    config.software_update.enabled->SetValue(autoUpdate_->IsChecked());
    config.android.show_all_activities->SetValue(activities_->IsChecked());
    config.server.trace_on_demand->SetValue(false);
}

void SettingsDialog::OnFolderChanged()
{
    // The check of an older text can only mislead now; the new one waits for a pause.
    probe_.reset();
    // Each keystroke restarts the full wait, so with keys typed 0.1 s apart no probe starts until
    // 0.3 s after the last one.
    probeScheduled_ = true;
    probeWait_ = kProbeDelay;
}

void SettingsDialog::StartProbe()
{
    // Clearing probeScheduled_ ends the wait, so OnTick pumps the new probe instead of counting
    // down.
    probe_.reset();
    probeScheduled_ = false;
    // The probed path is the edit's text in UTF-8, joined with the configured adb binary name.
    const std::string path = OS_UTILS::JoinPath(Utf8::FromWide(folder_->GetText()),
                                                TheAppConfig.android.adb_bin->GetUtf8());
    try {
        probe_ = Android::CreateDeviceManager(path.c_str(), false);
    } catch (const std::exception&) {
        // When creating the manager throws, the folder is marked as not found at once and probe_
        // stays empty, so OnTick has nothing to pump.
        FinishProbe(false);
    }
}

void SettingsDialog::FinishProbe(bool found)
{
    // The probe is released whatever it found; only the icon keeps the result.
    probe_.reset();
    if (found) {
        folder_->ClearIcon();
    } else {
        folder_->SetIcon(GetSpriteAtlas().Find("orv/icon/error"));
    }
}

void SettingsDialog::OnTick(float seconds)
{
    // While a check is scheduled, nothing else happens on the tick; OnFolderChanged has already
    // dropped the older probe.
    if (probeScheduled_) {
        probeWait_ -= seconds;
        if (probeWait_ <= 0) StartProbe();
        return;
    }
    if (!probe_) return;
    // A busy probe gets the elapsed time, and if it is still busy after that, the result waits for
    // a later tick. Once it is idle, whether at once or after this update, its result is read and
    // the probe released.
    if (probe_->IsBusy()) {
        probe_->Update(seconds);
        if (probe_->IsBusy()) return;
    }
    // A manager with nothing to run (no tool path at all) has found nothing either.
    FinishProbe(probe_->IsAdbFound());
}

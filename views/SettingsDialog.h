#pragma once
// The "Settings" dialog: the adb folder, automatic update checks and whether all Android
// activities are offered. While the folder is typed, a throw-away device manager checks in
// the background whether adb answers there; the edit shows an error icon when it does not.
// Main thread only.
#include "android/IDeviceManager.h"
#include "ui/CheckBox.h"
#include "ui/Dialog.h"
#include "ui/Edit.h"
#include "ui/ImageButton.h"
#include "ui/Text.h"
#include "ui/WindowManager.h"

#include <memory>

class SettingsDialog : public UI::Dialog {
public:
    // The close results: OK writes the settings, Cancel writes nothing.
    static constexpr int kResultCancelled = 0;
    static constexpr int kResultApplied = 1;
    // A probe starts this long after the last keystroke, so typing a folder does not start
    // an adb per character.
    static constexpr float kProbeDelay = 0.3f;

    static UI::Handle<SettingsDialog> Create(const UI::AllocationInfo& alloc);
    explicit SettingsDialog(const UI::AllocationInfo& alloc);

    void OnFocusChanged(bool focused) override;
    void OnTick(float seconds) override;
    // Enter: as the OK button.
    void OnOk() override;

    const UI::Handle<UI::Text>& GetLabel() const { return label_; }
    const UI::Handle<UI::Edit>& GetFolderEdit() const { return folder_; }
    const UI::Handle<UI::CheckBox>& GetAutoUpdateBox() const { return autoUpdate_; }
    const UI::Handle<UI::CheckBox>& GetActivitiesBox() const { return activities_; }
    const UI::Handle<UI::ImageButton>& GetOkButton() const { return ok_; }
    const UI::Handle<UI::ImageButton>& GetCancelButton() const { return cancel_; }
    // The running check, empty when none runs.
    const std::shared_ptr<Android::IDeviceManager>& GetProbe() const { return probe_; }
    // True from a keystroke until its check starts.
    bool IsProbeScheduled() const { return probeScheduled_; }

protected:
    ~SettingsDialog() override;

private:
    void Apply();
    void OnFolderChanged();
    void StartProbe();
    void FinishProbe(bool found);

    UI::Handle<UI::Text> label_;
    UI::Handle<UI::Edit> folder_;
    UI::Handle<UI::CheckBox> autoUpdate_;
    UI::Handle<UI::CheckBox> activities_;
    UI::Handle<UI::ImageButton> ok_;
    UI::Handle<UI::ImageButton> cancel_;
    std::shared_ptr<Android::IDeviceManager> probe_;
    bool probeScheduled_ = false;
    float probeWait_ = 0;  // seconds until the scheduled check starts
    std::unique_ptr<UI::TickSubscription> tick_;
};

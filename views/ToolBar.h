#pragma once
// The strip at the top of the main window: the button back to the application list at its left,
// the four action buttons (CSV export, frame capture, trace capture, pause) centred, and the
// frame-rate read-out at its right. It only builds and places them: the main window binds the
// buttons, swaps their images and gives the read-out its metric.
#include "ui/Container.h"
#include "ui/ImageButton.h"
#include "ui/Window.h"
#include "views/DigitalDisplay.h"

class ToolBar : public UI::Window {
public:
    static UI::Handle<ToolBar> Create(const UI::AllocationInfo& alloc);
    explicit ToolBar(const UI::AllocationInfo& alloc);

    UI::ImageButton& GetReturnButton() const { return *returnButton_; }
    UI::ImageButton& GetFrameCaptureButton() const { return *frameCaptureButton_; }
    UI::ImageButton& GetTraceCaptureButton() const { return *traceCaptureButton_; }
    UI::ImageButton& GetPauseButton() const { return *pauseButton_; }
    UI::ImageButton& GetCsvExportButton() const { return *csvExportButton_; }
    // The plain container of the four action buttons.
    UI::Container& GetGroup() const { return *group_; }
    DigitalDisplay& GetReadOut() const { return *readOut_; }

    void OnResized(float width, float height) override;

protected:
    ~ToolBar() override = default;

private:
    UI::Handle<UI::ImageButton> returnButton_;
    UI::Handle<UI::ImageButton> frameCaptureButton_;
    UI::Handle<UI::ImageButton> traceCaptureButton_;
    UI::Handle<UI::ImageButton> pauseButton_;
    UI::Handle<UI::ImageButton> csvExportButton_;
    UI::Handle<UI::Container> group_;
    UI::Handle<DigitalDisplay> readOut_;
};

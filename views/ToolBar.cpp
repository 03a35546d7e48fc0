/*
 * Builds the bar's children and lays them out. The constructor creates the return button, the
 * group of four action buttons and the read-out, lines the action buttons up from left to right at
 * the configured spacing, and centres each one vertically against the tallest. OnResized then
 * centres the group in the bar, insets the return button equally from the top and the left, and
 * pins the read-out to the right edge at the configured offsets.
 */
#include "views/ToolBar.h"

#include "settings/AppConfig.h"
#include "ui/SpriteAtlas.h"

#include <algorithm>
#include <cmath>

UI::Handle<ToolBar> ToolBar::Create(const UI::AllocationInfo& alloc)
{
    return UI::MakeHandle<ToolBar>(alloc);
}

ToolBar::ToolBar(const UI::AllocationInfo& alloc)
    : UI::Window(alloc),
      returnButton_(UI::ImageButton::Create(alloc, "orv/toolbar/button_return", 0, 0)),
      group_(UI::Container::Create(alloc)),
      readOut_(DigitalDisplay::Create(alloc))
{
    AddChild(returnButton_);
    AddChild(group_);
    AddChild(readOut_);

    const float spacing = TheAppConfig.toolbar.button_spacing->GetFloat();
    float x = 0, height = 0;
    UI::Handle<UI::ImageButton>* const buttons[] = {&csvExportButton_, &frameCaptureButton_,
                                                    &traceCaptureButton_, &pauseButton_};
    const char* const sprites[] = {"orv/toolbar/button_csvexport", "orv/toolbar/button_frame",
                                   "orv/toolbar/button_trace", "orv/toolbar/button_pause"};
    for (size_t i = 0; i < std::size(buttons); ++i) {
        // Spacing goes only between buttons, so x ends as the group's width: four buttons 40 wide
        // with spacing 8 give 184.
        if (i > 0) x += spacing;
        UI::Handle<UI::ImageButton>& button = *buttons[i];
        button = UI::ImageButton::Create(alloc, sprites[i], x, 0);
        group_->AddChild(button);
        x += button->GetOuterSize().x;
        height = std::max(height, button->GetOuterSize().y);
    }
    // This is a second pass because the tallest height is known only after every button exists.
    for (UI::Handle<UI::ImageButton>* button : buttons) {
        UI::ImageButton& b = **button;
        b.SetOuterPosition(b.GetOuterPosition().x, (height - b.GetOuterSize().y) / 2);
    }
    group_->SetSize(x, height);

    SetText(L"tool bar");
    SetSprite(GetSpriteAtlas().Find("orv/toolbar/background"), 0, kAllFromSprite);
}

void ToolBar::OnResized(float width, float height)
{
    group_->SetOuterPosition((width - group_->GetOuterSize().x) / 2,
                             (height - group_->GetOuterSize().y) / 2);

    // The vertical margin is also used as the left inset; flooring keeps the button on whole
    // pixels.
    const float margin = std::floor((height - returnButton_->GetOuterSize().y) / 2);
    returnButton_->SetOuterPosition(margin, margin);

    const auto& settings = TheAppConfig.toolbar;
    const float top = settings.fps_offset_vertical->GetFloat();
    const float right = settings.fps_offset_right->GetFloat();
    DigitalDisplay& readOut = *readOut_;
    readOut.SetOuterSize(readOut.GetPreferredWidth(), height - 2 * top);
    // SetPosition places the inner box, so the borders are added in to keep the outer box "right"
    // from the edge and "top" from the top.
    readOut.SetPosition(width - readOut.GetSize().x - readOut.GetBorderRight() - right,
                        top + readOut.GetBorderTop());
}

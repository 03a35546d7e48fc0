/*
 * Creates a positioned image button, taking its sprite, client size and borders from the atlas
 * when a name is given, then follows each state change by switching frames.
 */
#include "ui/ImageButton.h"

#include "ui/SpriteAtlas.h"

namespace UI {

Handle<ImageButton> ImageButton::Create(const AllocationInfo& alloc, const char* spriteName,
                                        float x, float y)
{
    Handle<ImageButton> button = MakeHandle<ImageButton>(alloc);
    button->SetPosition(x, y);
    if (spriteName) button->SetSprite(button->GetSpriteAtlas().Find(spriteName), 0, kAllFromSprite);
    return button;
}

ImageButton::ImageButton(const AllocationInfo& alloc) : ButtonBase(alloc) {}

void ImageButton::OnStateChanged(State state)
{
    // The state's value serves directly as the frame index.
    SetSprite(0, state, kBackgroundLayer | kBorderLayer | kSetFrame);
}

}  // namespace UI

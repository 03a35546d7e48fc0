/*
 * Implements the self-drawing container. SetSprite edits the border and background layer state by
 * flag bits and can derive the borders or the client size from a sprite frame in the atlas.
 * OnPaint draws both layers from the container's origin over its client size.
 */
#include "ui/Window.h"

#include "ui/DrawContext.h"
#include "ui/SpriteAtlas.h"

namespace UI {

Handle<Window> Window::Create(const AllocationInfo& alloc)
{
    return MakeHandle<Window>(alloc);
}

Window::Window(const AllocationInfo& alloc) : Container(alloc) {}

void Window::SetSprite(int sprite, int value, int flags)
{
    // The border layer is handled before the background. With flags 63 and sprite -1 the borders
    // drop to zero.
    if (flags & kBorderLayer) {
        if (flags & kSetSprite) borderSprite_ = sprite;
        if (flags & kSetFrame) borderFrame_ = value;
        if (flags & kBordersFromFrame) {
            if (borderSprite_ == -1) {
                SetBorders(0, 0, 0, 0);
            } else {
                const SpriteFrame f = GetSpriteAtlas().GetFrame(int(borderSprite_), borderFrame_);
                SetBorders(f.left, f.top, f.right, f.bottom);
            }
        }
    }
    if (flags & kBackgroundLayer) {
        if (flags & kSetSprite) backgroundSprite_ = sprite;
        if (flags & kSetFrame) backgroundFrame_ = value;
        // Without a background sprite the size is left unchanged, even when kSizeFromFrame is set.
        if ((flags & kSizeFromFrame) && backgroundSprite_ != -1) {
            const SpriteFrame f =
                GetSpriteAtlas().GetFrame(int(backgroundSprite_), backgroundFrame_);
            SetSize(f.width, f.height);
        }
    }
}

int Window::GetSprite(int layer) const
{
    // The background bit is tested first, so a layer value of 3 returns the background sprite.
    if (layer & kBackgroundLayer) return int(backgroundSprite_);
    if (layer & kBorderLayer) return int(borderSprite_);
    return -1;
}

int Window::GetFrame(int layer) const
{
    if (layer & kBackgroundLayer) return backgroundFrame_;
    if (layer & kBorderLayer) return borderFrame_;
    return -1;
}

void Window::OnPaint(DrawContext& dc)
{
    const Vec2 size = GetSize();
    // The border nine-patch is drawn first and the background over it. A hidden layer, or one with
    // sprite -1, is skipped.
    if (borderSprite_ != -1 && borderShown_)
        dc.DrawNinePatchWithBorders(int(borderSprite_), borderColor_, borderFrame_, {0, 0}, size,
                                    GetBorderLeft(), GetBorderTop(), GetBorderRight(),
                                    GetBorderBottom());
    if (backgroundSprite_ != -1 && backgroundShown_)
        dc.DrawSprite(int(backgroundSprite_), backgroundColor_, backgroundFrame_, {0, 0}, size);
}

}  // namespace UI

#pragma once
// The container that draws itself: a border sprite drawn as a nine-patch around the client
// rectangle and a background sprite stretched over it, each tinted by its colour. Widgets
// that show something of their own derive from it and paint over what it draws.
#include "ui/Container.h"

#include <cstdint>

namespace UI {

class Window : public Container {
public:
    // SetSprite flags: the layers to act on, then what to change.
    static constexpr int kBackgroundLayer = 0x01;
    static constexpr int kBorderLayer = 0x02;
    static constexpr int kSetSprite = 0x04;
    static constexpr int kSetFrame = 0x08;
    static constexpr int kSizeFromFrame = 0x10;     // background layer: client size = centre
    static constexpr int kBordersFromFrame = 0x20;  // border layer: borders = margins
    static constexpr int kAllFromSprite = 0x3F;
    static constexpr uint32_t kUntinted = 0xFFFFFFFF;

    static Handle<Window> Create(const AllocationInfo& alloc);
    explicit Window(const AllocationInfo& alloc);

    // With 63 one sprite gives the borders (its margins), the background (its centre) and the
    // client size; 11 changes only the frame of both layers.
    void SetSprite(int sprite, int value, int flags);
    // The background sprite for flag 1, the border sprite for flag 2, else -1.
    int GetSprite(int layer) const;
    // The frame of the background layer for flag 1, of the border layer for flag 2, else -1.
    int GetFrame(int layer) const;

    // Tints (0xAABBGGRR) and layer switches; take effect at the next paint.
    void SetBackgroundColor(uint32_t color) { backgroundColor_ = color; }
    void SetBorderColor(uint32_t color) { borderColor_ = color; }
    uint32_t GetBackgroundColor() const { return backgroundColor_; }
    uint32_t GetBorderColor() const { return borderColor_; }
    void ShowBackground(bool shown) { backgroundShown_ = shown; }
    void ShowBorder(bool shown) { borderShown_ = shown; }

    void OnPaint(DrawContext& dc) override;

protected:
    ~Window() override = default;

    intptr_t backgroundSprite_ = -1;
    uint32_t backgroundColor_ = kUntinted;
    int32_t backgroundFrame_ = 0;
    intptr_t borderSprite_ = -1;
    uint32_t borderColor_ = kUntinted;
    int32_t borderFrame_ = 0;
    bool borderShown_ = true;
    bool backgroundShown_ = true;
};

}  // namespace UI

#pragma once
// An object being dragged: the window manager owns it from StartDrag to the drop, paints it
// at the pointer and offers it to the containers under the mouse, which read its payload.
namespace UI {

class DrawContext;

class DragDropEntity {
public:
    // True when it painted itself (at the pointer: the origin in force).
    virtual bool Paint(DrawContext& dc) = 0;
    // The payload offered under the type key; null when not offered.
    virtual void* GetData(const char* key) = 0;
    virtual ~DragDropEntity() = default;
};

}  // namespace UI

#pragma once
// The "Keyboard Shortcuts" dialog: the described hotkeys as two columns, the descriptions
// right-aligned against the middle and the key texts to the right of it, as the table was when
// the dialog opened.
#include "ui/Dialog.h"
#include "ui/Text.h"

class HotkeysDisplay : public UI::Dialog {
public:
    static UI::Handle<HotkeysDisplay> Create(const UI::AllocationInfo& alloc);
    explicit HotkeysDisplay(const UI::AllocationInfo& alloc);

    const UI::Handle<UI::Text>& GetKeyColumn() const { return keys_; }
    const UI::Handle<UI::Text>& GetDescriptionColumn() const { return descriptions_; }

protected:
    ~HotkeysDisplay() override = default;

private:
    UI::Handle<UI::Text> descriptions_;
    UI::Handle<UI::Text> keys_;
};

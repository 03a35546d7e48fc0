#pragma once
// What the toolkit needs of the platform besides drawing: the clipboard, the Shift and
// Control keys, the mouse cursor shape, a clock and a diagnostic output.
#include <string>

namespace UI {

class ISystemLayer {
public:
    virtual void SetClipboardText(const std::wstring& text) = 0;
    virtual std::wstring GetClipboardText() = 0;
    // Answers for 16 (Shift) and 17 (Control); false for every other code.
    virtual bool IsKeyDown(int key) = 0;
    virtual void SetCursor(int cursor) = 0;
    virtual bool GetFlag() = 0;
    // Seconds since the layer was made.
    virtual double GetTimeSeconds() = 0;
    // Writes the text unchanged (no newline added).
    virtual void WriteDiagnostic(const char* text) = 0;
    virtual ~ISystemLayer() = default;
};

}  // namespace UI

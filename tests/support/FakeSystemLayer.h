#pragma once
// A UI::ISystemLayer for tests: a settable clock, key state and clipboard; it records the
// cursor shapes asked for and the diagnostics written.
#include "ui/ISystemLayer.h"

#include <set>
#include <string>
#include <vector>

namespace test {

class FakeSystemLayer : public UI::ISystemLayer {
public:
    void SetClipboardText(const std::wstring& text) override { clipboard = text; }
    std::wstring GetClipboardText() override { return clipboard; }
    bool IsKeyDown(int key) override
    {
        return (key == 16 || key == 17) && keysDown.count(key) != 0;
    }
    void SetCursor(int cursor) override { cursors.push_back(cursor); }
    bool GetFlag() override { return false; }
    double GetTimeSeconds() override { return time; }
    void WriteDiagnostic(const char* text) override { diagnostics += text; }

    std::wstring clipboard;
    std::set<int> keysDown;  // 16 Shift, 17 Control
    std::vector<int> cursors;
    double time = 0;
    std::string diagnostics;
};

}  // namespace test

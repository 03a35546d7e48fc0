#pragma once
// A UI::WindowManager that records the key and mouse calls a system layer makes, as lines
// ("key 65 0 1": code, modifiers, kind; "mouse 7 10 20 1": type, x, y, wheel), and hands
// nothing on.
#include "tests/support/FakeSystemLayer.h"
#include "ui/WindowManager.h"

#include <cmath>
#include <string>
#include <vector>

namespace test {

class RecordingWindowManager : public UI::WindowManager {
public:
    RecordingWindowManager() : WindowManager(&system_) {}

    bool OnKey(int code, int modifiers, int kind) override
    {
        calls.push_back("key " + std::to_string(code) + " " + std::to_string(modifiers) + " " +
                        std::to_string(kind));
        return handled;
    }
    bool OnMouse(int type, float x, float y, int wheel) override
    {
        calls.push_back("mouse " + std::to_string(type) + " " + std::to_string(std::lround(x)) +
                        " " + std::to_string(std::lround(y)) + " " + std::to_string(wheel));
        return handled;
    }
    // The calls so far, forgotten.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    bool handled = false;  // what both calls answer

private:
    FakeSystemLayer system_;
};

}  // namespace test

/*
 * RecordingContainer overrides the container's input, drag, focus, layout, paint and state hooks.
 * Each override formats its arguments with Point or Number, passes the line to Log, and then
 * returns one of the public answer fields. Because that field is read after Log has run `react`, a
 * handler can change the answer of the very call it is reacting to. TestDragEntity counts its
 * paints, and it can count its destruction in a counter owned by the test.
 */
#pragma once
// A UI::Container for widget-tree and event-routing tests: every virtual call is appended to
// a shared log as one line ("name event arguments", points in its content coordinates), its
// answers are settable, and `react` runs after each logged call so a test can act from inside
// a handler (start a drag, remove the container, unsubscribe a tick).
#include "ui/Container.h"
#include "ui/DragDropEntity.h"
#include "ui/WindowManager.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

using EventLog = std::vector<std::string>;

class RecordingContainer : public UI::Container {
public:
    // The log is held by pointer, so the EventLog must outlive the container, including its
    // destructor, which logs one more line.
    RecordingContainer(const UI::AllocationInfo& alloc, std::string name, EventLog& log)
        : Container(alloc),
          name_(std::move(name)),
          log_(&log)
    {
    }
    static UI::Handle<RecordingContainer> Create(UI::Context& context, const std::string& name,
                                                 EventLog& log, UI::Rect client = {})
    {
        // A default `client` is a value-initialised Rect, so the new container starts at position
        // 0,0 with size 0,0.
        auto c = UI::MakeHandle<RecordingContainer>(UI::AllocationInfo{&context}, name, log);
        c->SetPosition(client.x, client.y);
        c->SetSize(client.width, client.height);
        return c;
    }

    int GetCursor(float x, float y) override
    {
        // `cursor` is read after Log, so if `react` sets it, this same call returns the new value.
        Log("cursor " + Point(x, y));
        return cursor;
    }
    bool OnMouseDown(int region, int button, int clicks, float x, float y) override
    {
        Log("down r" + std::to_string(region) + " b" + std::to_string(button) + " c" +
            std::to_string(clicks) + " " + Point(x, y));
        return handlesDown;
    }
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override
    {
        Log(std::string(cancelled ? "cancel" : "up") + " r" + std::to_string(region) + " b" +
            std::to_string(button) + " " + Point(x, y));
    }
    bool OnMouseMove(int region, float x, float y) override
    {
        Log("move r" + std::to_string(region) + " " + Point(x, y));
        return handlesMove;
    }
    bool OnMouseWheel(int region, float x, float y, int delta) override
    {
        Log("wheel r" + std::to_string(region) + " " + Point(x, y) + " " + std::to_string(delta));
        return handlesWheel;
    }
    bool OnMouseEnter(int region, float x, float y) override
    {
        Log("enter r" + std::to_string(region) + " " + Point(x, y));
        // Entering always answers false, with no field to change it.
        return false;
    }
    void OnMouseLeave() override { Log("leave"); }
    bool AcceptsDrag(UI::DragDropEntity&) override
    {
        Log("accepts?");
        return acceptsDrag;
    }
    void OnDragMove(UI::DragDropEntity&, float x, float y) override
    {
        Log("dragmove " + Point(x, y));
    }
    void OnDragEnd() override { Log("dragend"); }
    bool OnDragOver(int region, UI::DragDropEntity&, float x, float y) override
    {
        Log("dragover r" + std::to_string(region) + " " + Point(x, y));
        return dropTarget;
    }
    void OnDrop(UI::DragDropEntity&, float x, float y) override { Log("drop " + Point(x, y)); }
    void OnDragLeave() override { Log("dragleave"); }
    void OnFocusChanged(bool focused) override { Log(focused ? "focus" : "blur"); }
    bool OnChar(int code) override
    {
        Log("char " + std::to_string(code));
        return handlesKeys;
    }
    bool OnKeyDown(int code, int modifiers) override
    {
        Log("key " + std::to_string(code) + " m" + std::to_string(modifiers));
        return handlesKeys;
    }
    void OnMoved(float x, float y) override { Log("moved " + Point(x, y)); }
    void OnResized(float width, float height) override { Log("resized " + Point(width, height)); }
    void OnPaint(UI::DrawContext&) override { Log("paint"); }
    void OnTextChanged() override { Log("text"); }
    void OnEnabledChanged(bool state, bool inherited) override
    {
        Log(std::string("enabled ") + (state ? "1" : "0") + (inherited ? " inherited" : ""));
    }
    void OnVisibilityChanged(bool state, bool inherited) override
    {
        Log(std::string("visible ") + (state ? "1" : "0") + (inherited ? " inherited" : ""));
    }
    // Number rounds to thousandths before formatting. A tick of 0.0166667 seconds becomes
    // round(16.6667) / 1000 = 0.017 and logs "tick 0.017", while 2.0 logs "tick 2".
    void OnTick(float seconds) override { Log("tick " + Number(seconds)); }
    void OnFontChanged(UI::Font*) override { Log("font"); }

    const std::string& Name() const { return name_; }

    // Whole numbers without decimals, others with up to 3.
    static std::string Number(float v)
    {
        char text[32];
        // "%g" keeps six significant digits, so a large value such as 1234567 prints as
        // "1.23457e+06", not as a whole number.
        std::snprintf(text, sizeof text, "%g", std::round(v * 1000) / 1000);
        return text;
    }
    static std::string Point(float x, float y) { return Number(x) + "," + Number(y); }

    int cursor = -1;  // GetCursor's answer
    bool handlesDown = false;
    bool handlesMove = false;
    bool handlesWheel = false;
    bool handlesKeys = false;  // key downs and characters
    bool acceptsDrag = false;  // AcceptsDrag
    bool dropTarget = false;   // OnDragOver
    // Runs after each logged call with the line just logged (without the name).
    std::function<void(const std::string& event)> react;

protected:
    // The destructor is protected, so instances are destroyed only through their handles. The
    // "destroyed" line still goes through Log, so `react` runs from inside the destructor.
    ~RecordingContainer() override { Log("destroyed"); }

private:
    void Log(const std::string& event)
    {
        // The log line carries the container's name as a prefix, while `react` receives only the
        // event text, for example "down r0 b1 c1 3,4".
        log_->push_back(name_ + " " + event);
        if (react) react(event);
    }

    std::string name_;
    EventLog* log_;
};

// A dragged entity that offers one payload under "test/payload" and paints nothing.
class TestDragEntity : public UI::DragDropEntity {
public:
    // The counter is optional; when it is given, destruction adds one to it, so a test can check
    // that the drag machinery freed the entity.
    explicit TestDragEntity(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~TestDragEntity() override
    {
        if (destroyed_) ++*destroyed_;
    }
    bool Paint(UI::DrawContext&) override
    {
        ++paints;
        // Each paint is counted, and the call always answers false.
        return false;
    }
    void* GetData(const char* key) override
    {
        // Only the exact key "test/payload" yields data. That data is the address of `payload`
        // itself, so a writer through it changes the field, and any other key gives nullptr.
        return std::string(key) == "test/payload" ? &payload : nullptr;
    }

    int payload = 42;
    int paints = 0;

private:
    int* destroyed_;
};

}  // namespace test

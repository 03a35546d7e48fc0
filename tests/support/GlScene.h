#pragma once
// A toolkit scene under the test's own Xvfb (see XvfbServer.h): a GL test window whose X events
// reach the window manager through the X11 system layer, a UI context with the GL renderer
// attached, and a root container over the whole window. xdotool and xclip run while the
// window's events are served, so they can type into it and trade the clipboard with it.
#include "tests/support/GlTestWindow.h"
#include "ui/Container.h"
#include "ui/Context.h"
#include "ui/Handle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace UI {
class IRender;
class LinuxLayer;
}  // namespace UI

namespace test {

class GlScene {
public:
    // The loader registers the sprite sheets and fonts the scene uses (see UI::Context).
    GlScene(uint32_t width, uint32_t height, const UI::Context::Loader& loader);
    ~GlScene();
    GlScene(const GlScene&) = delete;
    GlScene& operator=(const GlScene&) = delete;

    // False (with Error()) when the window or its GL context could not be made.
    bool Ok() const { return window_.Ok(); }
    const std::string& Error() const { return window_.Error(); }

    GlTestWindow& Window() { return window_; }
    UI::LinuxLayer& Layer() { return *layer_; }
    UI::Context& Context() { return *context_; }
    UI::WindowManager& Manager() { return context_->GetWindowManager(); }
    UI::Container& Root() { return *root_; }
    UI::AllocationInfo Alloc() { return {context_.get()}; }

    // Clears the back buffer to the colour (0..1 each) and paints the widget tree.
    void Frame(float r, float g, float b);
    // Hands the queued X events to the window manager.
    void Pump();
    // Serves the events until done() holds; false when it does not within the limit.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Runs the program with the arguments while serving the events; its exit status (-1 when
    // it did not end in time) and, when asked for, its standard output.
    int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
    // One xdotool command of the argument lists in order; true when it succeeded.
    bool Xdotool(std::initializer_list<std::vector<std::string>> arguments);
    // Whether the window owns the CLIPBOARD selection.
    bool OwnsClipboard();
    // xdotool arguments that move the pointer to (x, y) of the window.
    std::vector<std::string> MoveTo(float x, float y) const;

private:
    GlTestWindow window_;
    std::unique_ptr<UI::LinuxLayer> layer_;
    std::unique_ptr<UI::Context> context_;
    std::unique_ptr<UI::IRender> render_;
    UI::Handle<UI::Container> root_;
};

}  // namespace test

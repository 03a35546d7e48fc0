/*
 * Builds the scene in dependency order (window, system layer, context, renderer, root) and tears
 * it down in reverse. Pump, PumpUntil and Run all route X events through the same layer into the
 * window manager, so a child tool that talks to the window gets answers while the test waits.
 */
#include "tests/support/GlScene.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/XTestWindow.h"
#include "ui/DrawContext.h"
#include "ui/linux/LinuxLayer.h"
#include "ui/linux/RenderOpenGL.h"

#include <X11/Xlib.h>
#include <cmath>

namespace test {

GlScene::GlScene(uint32_t width, uint32_t height, const UI::Context::Loader& loader)
    : window_(width, height)
{
    // On failure the layer, context, renderer and root stay empty, so only Ok and Error may be
    // used afterwards.
    if (!window_.Ok()) return;
    layer_ = std::make_unique<UI::LinuxLayer>(window_.GetDisplay(), window_.WindowId());
    context_ = std::make_unique<UI::Context>(layer_.get(), loader);
    render_ = UI::CreateRenderOpenGL(false, false);
    render_->SetViewport(width, height);
    context_->AttachRenderer(render_.get());
    root_ = UI::Container::Create({context_.get()});
    root_->SetSize(float(width), float(height));
    Manager().SetRoot(root_.Get());
}

GlScene::~GlScene()
{
    // Widgets go before the context, the renderer's textures before the GL context.
    root_.Reset();
    // The context is null when the window failed.
    if (context_) context_->AttachRenderer(nullptr);
    render_.reset();
    context_.reset();
    layer_.reset();
}

void GlScene::Frame(float r, float g, float b)
{
    // Cleared first so the widgets paint over the colour.
    window_.Clear(r, g, b);
    UI::DrawContext dc(*context_);
    dc.BeginFrame();
    Manager().Paint(dc);
    dc.EndFrame();
}

void GlScene::Pump()
{
    PumpXEvents(window_.GetDisplay(),
                [this](const XEvent& e) { layer_->ProcessEvent(Manager(), e); });
}

bool GlScene::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return PumpXEvents(
        window_.GetDisplay(), [this](const XEvent& e) { layer_->ProcessEvent(Manager(), e); }, done,
        limit);
}

int GlScene::Run(const std::vector<std::string>& argv, std::string* output)
{
    ChildProcess tool(argv, {}, ChildProcess::Io{false, {}, output != nullptr});
    // Pumping while waiting lets a tool that asks the window for its clipboard get replies.
    const int status = tool.Wait([this] { Pump(); });
    if (output) *output = tool.Output();
    return status;
}

bool GlScene::Xdotool(std::initializer_list<std::vector<std::string>> arguments)
{
    std::vector<std::string> argv = {"xdotool"};
    // Lists join in order: {MoveTo(10, 20), {"click", "1"}} gives xdotool mousemove --window <id>
    // 10 20 click 1.
    for (const std::vector<std::string>& part : arguments)
        argv.insert(argv.end(), part.begin(), part.end());
    return Run(argv) == 0;
}

bool GlScene::OwnsClipboard()
{
    Display* display = window_.GetDisplay();
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) ==
           *window_.WindowId();
}

std::vector<std::string> GlScene::MoveTo(float x, float y) const
{
    // lround rounds half away from zero: 10.5 becomes 11, 2.4 becomes 2.
    return {"mousemove", "--window", window_.WindowArgument(), std::to_string(std::lround(x)),
            std::to_string(std::lround(y))};
}

}  // namespace test

#pragma once
// The host object of the desktop program: the X11 system layer, the application object and the
// renderer, in that order of construction. A quit request (Lua "quit()") is remembered here and
// ends the main loop after the current pass, so that the program shuts down normally.
#include "app/OrvRemoteApp.h"
#include "ui/IRender.h"
#include "ui/linux/LinuxLayer.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

class AppEnvironment final : public AppCallback {
public:
    // window: the window's identifier, read through the pointer. Configures the process log,
    // the companion-package folder and the window title.
    AppEnvironment(Display* display, const unsigned long* window,
                   const std::vector<std::wstring>& arguments, const std::string& configPath);
    // The renderer (if still there), the application object, the system layer.
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    // Makes the OpenGL renderer and hands it to the UI context; the GL context must be current.
    void CreateRenderer();
    // Takes the renderer from the UI context and deletes it while the GL context is current.
    void DestroyRenderer();

    void Quit() override { quitRequested_ = true; }
    bool IsQuitRequested() const { return quitRequested_; }

    UI::LinuxLayer& GetSystemLayer() { return system_; }
    OrvRemoteApp& GetApp() { return app_; }
    UI::IRender* GetRenderer() { return renderer_.get(); }

private:
    UI::LinuxLayer system_;
    OrvRemoteApp app_;
    std::unique_ptr<UI::IRender> renderer_;
    bool quitRequested_ = false;
};

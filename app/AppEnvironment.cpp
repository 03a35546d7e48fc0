/*
 * Builds the desktop host around an existing X11 display and window: construction makes the system
 * layer, then the application object bound to it and to this callback, then sets the log, the
 * package folder and the window title. The renderer is made and dropped separately through
 * CreateRenderer and DestroyRenderer, so GL work runs while the caller's context is current.
 */
#include "app/AppEnvironment.h"

#include "Utils/CLogInterface.h"
#include "Utils/FileUtils.h"
#include "settings/AppConfig.h"
#include "ui/linux/RenderOpenGL.h"

#include <X11/Xlib.h>

AppEnvironment::AppEnvironment(Display* display, const unsigned long* window,
                               const std::vector<std::wstring>& arguments,
                               const std::string& configPath)
    : system_(display, window),
      app_(system_, arguments, *this, configPath)
{
    ConfigureLog("Orvella", 10);
    const std::string programFolder = OS_UTILS::GetExecutableDir();
    app_.GetAndroidHandler().SetPackageDirectory(programFolder);
    // The device manager may be absent; only a returned one gets the folder.
    if (auto manager = app_.GetAndroidHandler().GetDeviceManager())
        manager->SetPackageDirectory(programFolder);
    const std::string title = std::string(TheAppConfig.title_prefix->GetUtf8()) + "Orvella";
    // The title is the configured prefix followed by the program name.
    XStoreName(display, *window, title.c_str());
}

AppEnvironment::~AppEnvironment()
{
    DestroyRenderer();
}

void AppEnvironment::CreateRenderer()
{
    // Recreating first detaches and deletes any previous renderer, so only one is ever attached.
    DestroyRenderer();
    renderer_ = UI::CreateRenderOpenGL(false, false);
    app_.GetUiContext().AttachRenderer(renderer_.get());
}

void AppEnvironment::DestroyRenderer()
{
    if (!renderer_) return;
    // Detaching before reset keeps the UI context from holding a pointer to a deleted renderer.
    app_.GetUiContext().AttachRenderer(nullptr);
    renderer_.reset();
}

// From the program's entry to its first swapped frame: the window and GL context, the host object
// (system layer, application object with its settings, schemes, UI context with sprites and
// fonts, Lua, main window), the renderer, and one frame. Needs an X display (DISPLAY); the
// process's own start (exec, dynamic loading) is measured from outside (README).
#include "app/AppEnvironment.h"
#include "app/Orvella_Xlib.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string SeededHome()
{
    char pattern[] = "/tmp/vexa-startup-XXXXXX";
    const std::string home = mkdtemp(pattern);
    std::filesystem::create_directories(home + "/VEXA");
    std::ofstream(home + "/VEXA/.VexaOrvella.cfg")
        << "max_fps = 30\nsoftware_update = {\n  enabled = false,\n}\n";
    setenv("HOME", home.c_str(), 1);
    return home;
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    const std::string home = SeededHome();
    const std::vector<std::wstring> arguments{L"vexa-orvella", L"-disable-usage"};
    for (auto _ : state) {
        std::unique_ptr<MainWindow> window = MainWindow::CreateMainWindow();
        auto environment =
            std::make_unique<AppEnvironment>(window->GetDisplay(), window->GetWindowPointer(),
                                             arguments, home + "/VEXA/.VexaOrvella.cfg");
        environment->CreateRenderer();
        MainLoop loop(*window, *environment);
        while (loop.GetFrameCount() < 1) loop.RunPass();
        state.PauseTiming();  // the teardown is not part of the start
        environment->DestroyRenderer();
        window->ReleaseContext();
        environment.reset();
        window.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The part of the start that is the window and the GL context (the driver is loaded here).
void BM_WindowAndContext(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<MainWindow> window = MainWindow::CreateMainWindow();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowAndContext)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

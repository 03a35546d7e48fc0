#pragma once
// An X window with a current GL context made the way the desktop program makes its own
// (double-buffered RGBA visual of at least 4 bits a channel, direct context), for tests that
// draw with the GL renderer and read the pixels back. It selects the input events the
// program's window selects, so a UI::LinuxLayer can be fed from it. Needs DISPLAY (see
// XvfbServer.h).
#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;

namespace test {

class GlTestWindow {
public:
    GlTestWindow(uint32_t width = 800, uint32_t height = 600);
    ~GlTestWindow();
    GlTestWindow(const GlTestWindow&) = delete;
    GlTestWindow& operator=(const GlTestWindow&) = delete;

    // False (with Error()) when the display, visual, context or window could not be made.
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    bool IsDirect() const { return direct_; }
    Display* GetDisplay() const { return display_; }
    // What UI::LinuxLayer reads the window id through.
    const unsigned long* WindowId() const { return &window_; }
    std::string WindowArgument() const { return std::to_string(window_); }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    // Shows the back buffer and waits until drawing is done (for frame timing).
    void SwapBuffers();
    // Clears the back buffer to the colour (0..1 each).
    void Clear(float r, float g, float b, float a = 1.0f);
    // The back buffer's pixels of a rectangle in window pixels (y down), rows top to bottom,
    // RGBA. Waits for drawing to finish.
    std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);
    // One pixel of the back buffer as 0xAABBGGRR.
    uint32_t Pixel(int x, int y);
    // Writes the whole back buffer to the running test's screenshot path; returns the path
    // (empty on failure).
    std::string SaveScreenshot(const std::string& suffix = "");

private:
    uint32_t width_, height_;
    Display* display_ = nullptr;
    void* visual_ = nullptr;  // XVisualInfo*, an unnamed struct of Xlib's
    GLXContext context_ = nullptr;
    unsigned long colormap_ = 0;
    unsigned long window_ = 0;
    bool direct_ = false;
    std::string error_;
};

}  // namespace test

/*
 * Creates an X window with a double-buffered RGBA GLX context current on it, so tests can draw
 * with GL and read the back buffer. The constructor makes the display, visual, context, colormap
 * and window in that order and stops at the first failure, leaving its text in error_. The
 * destructor releases only what was made. ReadPixels turns GL's bottom-up rows into top-down rows,
 * and Pixel and SaveScreenshot both read through it.
 */
#include "tests/support/GlTestWindow.h"

#include "tests/support/PngWriter.h"
#include "tests/support/XTestWindow.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <algorithm>

namespace test {

GlTestWindow::GlTestWindow(uint32_t width, uint32_t height) : width_(width), height_(height)
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        error_ = "cannot open the display";
        return;
    }
    const int screen = XDefaultScreen(display_);
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4, GLX_BLUE_SIZE, 4, None};
    XVisualInfo* visual = glXChooseVisual(display_, screen, attributes);
    // Stored before the null check so the destructor frees the visual whenever one was returned.
    visual_ = visual;
    if (!visual) {
        error_ = "no GLX visual";
        return;
    }
    context_ = glXCreateContext(display_, visual, nullptr, True);
    if (!context_) {
        error_ = "no GLX context";
        return;
    }
    const Window root = RootWindow(display_, visual->screen);
    // A window whose visual may differ from the root's needs a colormap made for that visual.
    colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
    XSetWindowAttributes wa{};
    wa.border_pixel = 0;
    wa.colormap = colormap_;
    wa.event_mask = StructureNotifyMask | ExposureMask | KeyPressMask | KeyReleaseMask |
                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    window_ = XCreateWindow(display_, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                            visual->visual, CWBorderPixel | CWEventMask | CWColormap, &wa);
    // The window is mapped before anything is drawn.
    if (!MapAndWait(display_, window_)) {
        error_ = "the window was not mapped";
        return;
    }
    if (!glXMakeCurrent(display_, window_, context_)) {
        error_ = "cannot make the context current";
        return;
    }
    direct_ = glXIsDirect(display_, context_);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
}

GlTestWindow::~GlTestWindow()
{
    if (!display_) return;
    if (context_) {
        // The context is released from the calling thread before it is destroyed.
        glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, context_);
    }
    if (window_) XDestroyWindow(display_, window_);
    if (colormap_) XFreeColormap(display_, colormap_);
    if (visual_) XFree(visual_);
    XCloseDisplay(display_);
}

void GlTestWindow::Clear(float r, float g, float b, float a)
{
    // glClear honours the scissor box, so the scissor test is turned off to clear the whole back
    // buffer.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlTestWindow::SwapBuffers()
{
    glXSwapBuffers(display_, window_);
    glFinish();
}

std::vector<uint8_t> GlTestWindow::ReadPixels(int x, int y, int width, int height)
{
    glFinish();
    std::vector<uint8_t> bottomUp(size_t(width) * height * 4);
    // Rows are read with no padding, so each row takes exactly width*4 bytes, matching stride
    // below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // GL's origin is the bottom-left corner; in a window 600 high, a rectangle at y=10 with height
    // 20 is read from GL row 570.
    glReadPixels(x, int(height_) - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                 bottomUp.data());
    std::vector<uint8_t> out(bottomUp.size());
    const size_t stride = size_t(width) * 4;
    // GL returns the bottom row first, so output row 0 takes the last row read.
    for (int row = 0; row < height; ++row)
        std::copy_n(bottomUp.data() + (height - 1 - row) * stride, stride,
                    out.data() + row * stride);
    return out;
}

uint32_t GlTestWindow::Pixel(int x, int y)
{
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    // The bytes R, G, B, A are packed low to high; opaque red (255,0,0,255) gives 0xFF0000FF.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string GlTestWindow::SaveScreenshot(const std::string& suffix)
{
    const std::vector<uint8_t> pixels = ReadPixels(0, 0, int(width_), int(height_));
    const std::string path = ScreenshotPath(suffix);
    // An empty string tells the caller that no file was written.
    return WritePng(path, width_, height_, pixels.data()) ? path : "";
}

}  // namespace test

// Replays one frame that gl_frame_recorder kept (GlFrameRecord.h) in a minimal GLX program: a
// window of the frame's viewport with the desktop program's visual, swap interval and heap
// policy, the recorded state and resources made once, then the frame's calls and a swap, again
// and again.
// Prints the frame rate: the pace the frame's GL calls alone allow on this display.
//
// Usage: gl_frame_replay FRAME_FILE [SECONDS]   (default 5 s, after one second of warm-up)
#include "app/HeapPolicy.h"
#include "bench/GlFrameRecord.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

using GlFrame::Op;

namespace {

using Clock = std::chrono::steady_clock;

// The buffer entry points, fetched through glXGetProcAddressARB when Load runs in Player's
// constructor. Play calls them for the buffer records.
struct BufferFunctions {
    void (*gen)(GLsizei, GLuint*) = nullptr;
    void (*bind)(GLenum, GLuint) = nullptr;
    void (*data)(GLenum, ptrdiff_t, const void*, GLenum) = nullptr;
    void (*subData)(GLenum, ptrdiff_t, ptrdiff_t, const void*) = nullptr;
    void (*remove)(GLsizei, const GLuint*) = nullptr;

    template <typename F> static void Get(F& f, const char* name)
    {
        f = reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
    }
    void Load()
    {
        Get(gen, "glGenBuffers");
        Get(bind, "glBindBuffer");
        Get(data, "glBufferData");
        Get(subData, "glBufferSubData");
        Get(remove, "glDeleteBuffers");
    }
};

// Replays the record. file_ is a reference, so the vector must outlive the Player, which main's
// does. textures_ and bufferNames_ map recorded names to names generated here on first reference.
class Player {
public:
    explicit Player(const std::vector<uint8_t>& file) : file_(file) { buffers_.Load(); }

    // The viewport's size from the state before the frame: the window to open.
    bool Size(int& width, int& height) const
    {
        GlFrame::Reader r(file_.data(), file_.size());
        if (r.Ok() && r.Code() == Op::kViewport) {
            r.I32();
            r.I32();
            width = r.I32();
            height = r.I32();
            return r.Ok() && width > 0 && height > 0;
        }
        return false;
    }

    // Plays up to kFrameStart (once) or from there to kFrameEnd (each frame); false on a file
    // it cannot read.
    bool Prelude()
    {
        GlFrame::Reader r(file_.data(), file_.size());
        if (!Play(r, Op::kFrameStart)) return false;
        frameAt_ = r;
        return true;
    }
    bool Frame()
    {
        // Copying frameAt_ makes every call replay from the same point. Textures and buffers made
        // by the prelude persist between calls.
        GlFrame::Reader r = frameAt_;
        return Play(r, Op::kFrameEnd);
    }

private:
    // Name 0 stays 0. Any other name gets a generated name on first use, including a name first
    // seen in a delete.
    GLuint Texture(uint32_t name)
    {
        if (name == 0) return 0;
        auto it = textures_.find(name);
        if (it != textures_.end()) return it->second;
        GLuint ours = 0;
        glGenTextures(1, &ours);
        return textures_[name] = ours;
    }
    GLuint Buffer(uint32_t name)
    {
        if (name == 0) return 0;
        auto it = bufferNames_.find(name);
        if (it != bufferNames_.end()) return it->second;
        GLuint ours = 0;
        buffers_.gen(1, &ours);
        return bufferNames_[name] = ours;
    }
    // Any array value other than these three is ignored.
    static void Pointer(uint32_t array, GLint size, GLenum type, GLsizei stride, const void* p)
    {
        if (array == GL_VERTEX_ARRAY) glVertexPointer(size, type, stride, p);
        if (array == GL_TEXTURE_COORD_ARRAY) glTexCoordPointer(size, type, stride, p);
        if (array == GL_COLOR_ARRAY) glColorPointer(size, type, stride, p);
    }

    // Returns true only on reaching until. Running out of data, a short read or an unknown
    // operation all give false. A short read makes the reader return zeros and fail, which ends
    // the loop at the next check.
    bool Play(GlFrame::Reader& r, Op until)
    {
        while (r.Ok() && !r.AtEnd()) {
            const Op op = r.Code();
            if (op == until) return true;
            switch (op) {
            case Op::kViewport: {
                const int x = r.I32(), y = r.I32(), w = r.I32(), h = r.I32();
                glViewport(x, y, w, h);
                break;
            }
            case Op::kMatrixMode:
                glMatrixMode(r.U32());
                break;
            case Op::kLoadIdentity:
                glLoadIdentity();
                break;
            case Op::kOrtho: {
                double v[6];
                for (double& d : v) d = r.F64();
                glOrtho(v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            }
            case Op::kLoadMatrix: {
                double m[16];
                for (double& d : m) d = r.F64();
                glLoadMatrixd(m);
                break;
            }
            case Op::kEnable:
                glEnable(r.U32());
                break;
            case Op::kDisable:
                glDisable(r.U32());
                break;
            case Op::kBlendFunc: {
                // The first field is read into a local because the order in which function
                // arguments are evaluated is unspecified. The other two-field cases do the same.
                const uint32_t s = r.U32();
                glBlendFunc(s, r.U32());
                break;
            }
            case Op::kClearColor: {
                const float cr = r.F32(), cg = r.F32(), cb = r.F32(), ca = r.F32();
                glClearColor(cr, cg, cb, ca);
                break;
            }
            case Op::kClear:
                glClear(r.U32());
                break;
            case Op::kScissor: {
                const int x = r.I32(), y = r.I32(), w = r.I32(), h = r.I32();
                glScissor(x, y, w, h);
                break;
            }
            case Op::kEnableClientState:
                glEnableClientState(r.U32());
                break;
            case Op::kDisableClientState:
                glDisableClientState(r.U32());
                break;
            case Op::kBindTexture: {
                const uint32_t target = r.U32();
                glBindTexture(target, Texture(r.U32()));
                break;
            }
            case Op::kTexImage2D: {
                uint32_t f[8];
                for (uint32_t& v : f) v = r.U32();
                uint64_t size = 0;
                // Null when the blob is empty, so GL gets storage without contents.
                const uint8_t* pixels = r.Blob(size);
                glTexImage2D(f[0], GLint(f[1]), GLint(f[2]), GLsizei(f[3]), GLsizei(f[4]),
                             GLint(f[5]), f[6], f[7], pixels);
                break;
            }
            case Op::kTexParameter: {
                const uint32_t target = r.U32(), name = r.U32();
                glTexParameteri(target, name, GLint(r.U32()));
                break;
            }
            case Op::kTexEnv: {
                const uint32_t target = r.U32(), name = r.U32();
                glTexEnvi(target, name, GLint(r.U32()));
                break;
            }
            case Op::kDeleteTexture: {
                const GLuint ours = Texture(r.U32());
                glDeleteTextures(1, &ours);
                break;
            }
            case Op::kBindBuffer: {
                const uint32_t target = r.U32();
                buffers_.bind(target, Buffer(r.U32()));
                break;
            }
            case Op::kBufferData: {
                const uint32_t target = r.U32(), usage = r.U32();
                const uint64_t size = r.U64();
                uint64_t blobSize = 0;
                const uint8_t* data = r.Blob(blobSize);
                // size comes from its own field. With an empty blob, data is null and the buffer
                // gets storage of that size without contents.
                buffers_.data(target, ptrdiff_t(size), data, usage);
                break;
            }
            case Op::kBufferSubData: {
                const uint32_t target = r.U32();
                const uint64_t offset = r.U64();
                uint64_t size = 0;
                const uint8_t* data = r.Blob(size);
                buffers_.subData(target, ptrdiff_t(offset), ptrdiff_t(size), data);
                break;
            }
            case Op::kDeleteBuffer: {
                const GLuint ours = Buffer(r.U32());
                buffers_.remove(1, &ours);
                break;
            }
            case Op::kArrayPointer: {
                // A recorded offset is passed as a pointer value, which GL reads as a byte offset
                // into the bound buffer.
                const uint32_t array = r.U32(), size = r.U32(), type = r.U32(), stride = r.U32();
                const uint64_t offset = r.U64();
                Pointer(array, GLint(size), type, GLsizei(stride),
                        reinterpret_cast<const void*>(uintptr_t(offset)));
                break;
            }
            case Op::kDrawArrays: {
                const uint32_t mode = r.U32(), first = r.U32(), count = r.U32(), mask = r.U32();
                // The copied bytes begin at the draw's first vertex, so the draw starts at 0. A
                // recorded first 2 and count 3 become glDrawArrays(mode, 0, 3).
                if (mask != 0) {
                    // Client arrays: the recorded bytes start at the draw's first vertex.
                    uint64_t size = 0;
                    const uint8_t* bytes = r.Blob(size);
                    const uint32_t states[3] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                                GL_COLOR_ARRAY};
                    for (int i = 0; i < 3; ++i) {
                        // Bit i matches slot i of the recorder: vertex 1, texture coordinates 2,
                        // colour 4.
                        if (!(mask & (1u << i))) continue;
                        const uint32_t s = r.U32(), type = r.U32(), stride = r.U32();
                        const uint64_t offset = r.U64();
                        Pointer(states[i], GLint(s), type, GLsizei(stride), bytes + offset);
                    }
                    glDrawArrays(mode, 0, GLsizei(count));
                } else {
                    glDrawArrays(mode, GLint(first), GLsizei(count));
                }
                break;
            }
            default:
                std::fprintf(stderr, "unknown operation %u\n", unsigned(op));
                return false;
            }
        }
        return false;
    }

    const std::vector<uint8_t>& file_;
    // Starts with no data and not Ok, so Frame before Prelude returns false.
    GlFrame::Reader frameAt_{nullptr, 0};
    BufferFunctions buffers_;
    std::map<uint32_t, GLuint> textures_;
    std::map<uint32_t, GLuint> bufferNames_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FRAME_FILE [SECONDS]\n", argv[0]);
        return 2;
    }
    KeepHeapBetweenFrames();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    // Reads the whole file. A missing file gives an empty vector, which Size rejects.
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    Player player(file);
    int width = 0, height = 0;
    if (!player.Size(width, height)) {
        std::fprintf(stderr, "%s: not a recorded frame\n", argv[1]);
        return 1;
    }

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const int screen = XDefaultScreen(display);
    // Double-buffered RGBA, with at least 4 bits per colour.
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4, GLX_BLUE_SIZE, 4, None};
    XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
    if (!visual) return 1;
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    wa.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, root, 0, 0, unsigned(width), unsigned(height), 0, visual->depth,
                      InputOutput, visual->visual, CWBorderPixel | CWEventMask | CWColormap, &wa);
    XMapRaised(display, window);
    // Waits until the window is mapped before making the context current. StructureNotifyMask, set
    // above, makes MapNotify arrive.
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify) break;
    }
    glXMakeCurrent(display, window, context);
    using SwapInterval = int (*)(int);
    const char* extensions = glXQueryExtensionsString(display, screen);
    // A swap interval of 1 when the extension is offered, so swaps follow the display's refresh.
    if (extensions && std::strstr(extensions, "GLX_SGI_swap_control"))
        if (const auto swapInterval = reinterpret_cast<SwapInterval>(
                glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI"))))
            swapInterval(1);

    if (!player.Prelude()) {
        std::fprintf(stderr, "%s: unreadable frame\n", argv[1]);
        return 1;
    }
    // Frames per second over at least limit seconds, or -1 when a frame cannot be played. The time
    // is taken after each swap, so a positive limit always plays at least one frame.
    auto run = [&](double limit) {
        int frames = 0;
        const Clock::time_point start = Clock::now();
        double elapsed = 0;
        while (elapsed < limit) {
            if (!player.Frame()) return -1.0;
            glXSwapBuffers(display, window);
            ++frames;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        return frames / elapsed;
    };
    // The warm-up second's rate is discarded; it only catches an unreadable frame.
    if (run(1) < 0) {
        std::fprintf(stderr, "%s: unreadable frame\n", argv[1]);
        return 1;
    }
    const double fps = run(seconds);
    std::printf("replay fps %.2f\n", fps);

    // Releases the context before destroying it, then the window, the visual info and the display
    // connection.
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFree(visual);
    XCloseDisplay(display);
    return 0;
}

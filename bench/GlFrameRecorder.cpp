// Preloaded into a GL program (LD_PRELOAD), it counts the program's buffer swaps and keeps one
// frame's GL calls with everything they use (vertices, textures, buffers) for gl_frame_replay.
// Environment:
//   VEXA_GL_STATS   a file that gets "<seconds> <swaps>" lines, at most four a second (seconds
//                   from the library's load, on the monotonic clock);
//   VEXA_GL_FRAME   the file for the recorded frame (GlFrameRecord.h);
//   VEXA_GL_FRAME_AFTER  seconds from the load after which the next whole frame is recorded.
// Only what a fixed-function program of vertex arrays and buffers calls is kept; the program's
// own calls go on to the driver unchanged.
#include "bench/GlFrameRecord.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

using GlFrame::Op;

namespace {

// Seconds on the monotonic clock as one double. The constructor stores it in start_, and Swapped
// subtracts start_, so every time it handles is seconds since the recorder was made.
double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Looks the symbol up in the objects loaded after this library (RTLD_NEXT). The wrappers below
// therefore reach the driver's function and not their own exported one.
template <typename F> F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The last level-0 image given to one texture name, with its parameters. BeginRecording uses it to
// recreate a texture made before the recorded frame. pixels stays empty unless that image was RGBA
// unsigned bytes with data.
struct TextureState {
    uint32_t target = GL_TEXTURE_2D, internalFormat = 0, width = 0, height = 0, format = 0,
             type = 0;
    std::vector<uint8_t> pixels;
    std::map<uint32_t, uint32_t> parameters;
};

// A copy of one array buffer's contents, kept up to date by glBufferData and glBufferSubData, so
// that BeginRecording can write buffers filled before the frame.
struct BufferState {
    uint32_t usage = 0;
    std::vector<uint8_t> contents;
};

// One client array. When buffer is 0, pointer is an address in the program's memory. Otherwise it
// is a byte offset into that buffer, carried in a pointer. bit is the array's bit in the
// kDrawArrays mask.
struct ArrayState {
    uint32_t bit, size = 0, type = 0, stride = 0;
    const uint8_t* pointer = nullptr;
    uint32_t buffer = 0;  // the array buffer bound when the pointer was given
    bool enabled = false;
};

// Bytes per component. Any type not listed counts as 4, which covers GL_FLOAT and GL_INT. For
// example, size 2 of GL_FLOAT makes an 8-byte element.
size_t TypeBytes(uint32_t type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

class Recorder {
public:
    // Reads the environment once. stats_ stays -1 if VEXA_GL_STATS is unset or cannot be opened,
    // and then no lines are written. An empty framePath_ keeps recording off. recordAfter_ stays 0
    // when unset, so the first swap starts recording.
    Recorder()
    {
        start_ = Now();
        if (const char* p = getenv("VEXA_GL_STATS"))
            stats_ = open(p, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (const char* p = getenv("VEXA_GL_FRAME")) framePath_ = p;
        if (const char* p = getenv("VEXA_GL_FRAME_AFTER")) recordAfter_ = atof(p);
    }

    // True only from the swap that called BeginRecording to the next swap. Every wrapper checks it
    // before it appends a record.
    bool On() const { return recording_; }
    GlFrame::Writer& Out() { return out_; }

    // A swap ends the frame being recorded, and may start the next.
    void Swapped()
    {
        ++swaps_;
        const double t = Now() - start_;
        // Throttles the stats lines to one per quarter second. lastStats_ starts at -1, so the
        // first swap always writes. Swaps at 0.10, 0.20 and 0.40 s write at 0.10, skip 0.20 (only
        // 0.10 later) and write at 0.40.
        if (stats_ >= 0 && t - lastStats_ >= 0.25) {
            char line[64];
            const int n = snprintf(line, sizeof line, "%.6f %llu\n", t, swaps_);
            // The result of write is discarded, so a short or failed write only loses that line.
            if (n > 0) (void)!write(stats_, line, size_t(n));
            lastStats_ = t;
        }
        // A recording swap ends the frame, writes the file and sets done_, so only one frame is
        // kept per process. Because this is an else-if, the same swap cannot both end and start a
        // recording. The kept calls are therefore exactly those between two consecutive swaps.
        if (recording_) {
            out_.Code(Op::kFrameEnd);
            WriteFrame();
            recording_ = false;
            done_ = true;
        } else if (!done_ && !framePath_.empty() && t >= recordAfter_) {
            BeginRecording();
        }
    }

    // ---- state kept whether recording or not
    uint32_t boundTexture = 0;
    // Only the GL_ARRAY_BUFFER binding is tracked. The pointer wrappers copy it into
    // ArrayState::buffer.
    uint32_t boundArrayBuffer = 0;
    // Keyed by the program's own texture names. An entry is created by binding a nonzero name or
    // by an image upload, and erased by glDeleteTextures.
    std::map<uint32_t, TextureState> textures;
    std::map<uint32_t, BufferState> buffers;
    // The slots hold vertex, texture coordinates and colour in that order, with bits 1, 2 and 4.
    // The replay walks the mask in the same order.
    ArrayState arrays[3] = {{1}, {2}, {4}};

    // Returns null for any array other than these three. The client-state wrappers check for that;
    // KeepPointer's callers only pass these three.
    ArrayState* Array(uint32_t clientState)
    {
        switch (clientState) {
        case GL_VERTEX_ARRAY:
            return &arrays[0];
        case GL_TEXTURE_COORD_ARRAY:
            return &arrays[1];
        case GL_COLOR_ARRAY:
            return &arrays[2];
        default:
            return nullptr;
        }
    }

    // Only enabled client-memory arrays are copied with the draw. Buffer-backed arrays were
    // already written as kArrayPointer offsets, and their buffers as data. For example, with
    // interleaved stride 16, a vertex of 2 floats at P and a colour of 4 bytes at P+8, first 2 and
    // count 3: the vertex covers P+32..P+72 and the colour P+40..P+76. The blob is then 44 bytes,
    // with offsets 0 and 8.
    void RecordDraw(uint32_t mode, int first, int count)
    {
        out_.Code(Op::kDrawArrays).U32(mode).U32(uint32_t(first)).U32(uint32_t(count));
        // Arrays in client memory: their bytes for this draw, from the lowest to the highest
        // byte any of them reads, so that interleaved arrays stay interleaved.
        uint32_t mask = 0;
        const uint8_t *low = nullptr, *high = nullptr;
        for (const ArrayState& a : arrays) {
            // Skipping count <= 0 keeps count - 1 from going negative in the end computation.
            if (!a.enabled || a.buffer != 0 || !a.pointer || count <= 0) continue;
            mask |= a.bit;
            const size_t element = a.size * TypeBytes(a.type);
            const size_t stride = a.stride ? a.stride : element;
            const uint8_t* begin = a.pointer + size_t(first) * stride;
            const uint8_t* end = begin + size_t(count - 1) * stride + element;
            if (!low || begin < low) low = begin;
            if (!high || end > high) high = end;
        }
        out_.U32(mask);
        // With no client arrays, the record ends at the zero mask, as the replay expects.
        if (!mask) return;
        out_.Blob(low, uint64_t(high - low));
        for (const ArrayState& a : arrays) {
            if (!(mask & a.bit)) continue;
            const size_t element = a.size * TypeBytes(a.type);
            const size_t stride = a.stride ? a.stride : element;
            // The stride is written as the program gave it. A stride of 0 stays 0, and GL reads
            // that as tightly packed when the replay passes it back.
            out_.U32(a.size).U32(a.type).U32(a.stride);
            // The offset of this array's first-vertex byte inside the blob. The replay points the
            // array at blob plus this offset and draws from vertex 0.
            out_.U64(uint64_t(a.pointer + size_t(first) * stride - low));
        }
    }

private:
    // Writes the starting state. Viewport, matrices, switches, scissor, blend and texture
    // environment come from queries on the current context. Textures, buffers and arrays come from
    // the recorder's own copies, because those cannot be read back here.
    void BeginRecording()
    {
        recording_ = true;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        out_.Code(Op::kViewport)
            .I32(viewport[0])
            .I32(viewport[1])
            .I32(viewport[2])
            .I32(viewport[3]);
        // Each matrix is written as a mode followed by a full matrix load, projection first and
        // then modelview.
        for (const auto& [mode, query] :
             {std::pair<uint32_t, uint32_t>{GL_PROJECTION, GL_PROJECTION_MATRIX},
              {GL_MODELVIEW, GL_MODELVIEW_MATRIX}}) {
            GLdouble m[16] = {};
            glGetDoublev(query, m);
            out_.Code(Op::kMatrixMode).U32(mode).Code(Op::kLoadMatrix);
            for (double v : m) out_.F64(v);
        }
        // Restores the program's current matrix mode after the two loads above. Without it, the
        // frame's later matrix calls would land on the modelview stack.
        GLint matrixMode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        out_.Code(Op::kMatrixMode).U32(uint32_t(matrixMode));
        // Only these four capabilities are written into the starting state.
        for (uint32_t cap : {GL_BLEND, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_MULTISAMPLE})
            out_.Code(glIsEnabled(cap) ? Op::kEnable : Op::kDisable).U32(cap);
        GLint box[4] = {}, source = GL_ONE, destination = GL_ZERO, envMode = GL_MODULATE;
        glGetIntegerv(GL_SCISSOR_BOX, box);
        out_.Code(Op::kScissor).I32(box[0]).I32(box[1]).I32(box[2]).I32(box[3]);
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        out_.Code(Op::kBlendFunc).U32(uint32_t(source)).U32(uint32_t(destination));
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        out_.Code(Op::kTexEnv).U32(GL_TEXTURE_ENV).U32(GL_TEXTURE_ENV_MODE).U32(uint32_t(envMode));
        // Each texture is bound and given its image at level 0 with border 0, then its parameters.
        // An empty pixel copy gives a blob of size 0, so the replay creates storage without
        // contents.
        for (const auto& [name, t] : textures) {
            out_.Code(Op::kBindTexture).U32(t.target).U32(name);
            out_.Code(Op::kTexImage2D).U32(t.target).U32(0).U32(t.internalFormat).U32(t.width);
            out_.U32(t.height).U32(0).U32(t.format).U32(t.type);
            out_.Blob(t.pixels.empty() ? nullptr : t.pixels.data(), t.pixels.size());
            for (const auto& [parameter, value] : t.parameters)
                out_.Code(Op::kTexParameter).U32(t.target).U32(parameter).U32(value);
        }
        // The loop leaves the last texture bound, so the program's own binding is written back
        // after it.
        out_.Code(Op::kBindTexture).U32(GL_TEXTURE_2D).U32(boundTexture);
        // A kBufferData record holds the size, then the contents as a blob, the same layout
        // glBufferData writes.
        for (const auto& [name, b] : buffers) {
            out_.Code(Op::kBindBuffer).U32(GL_ARRAY_BUFFER).U32(name);
            out_.Code(Op::kBufferData).U32(GL_ARRAY_BUFFER).U32(b.usage).U64(b.contents.size());
            out_.Blob(b.contents.data(), b.contents.size());
        }
        out_.Code(Op::kBindBuffer).U32(GL_ARRAY_BUFFER).U32(boundArrayBuffer);
        // Each array's client state is written. A buffer-backed array also gets its buffer bound,
        // its pointer set to its offset, and the program's binding restored. Client-memory arrays
        // get no pointer here, because RecordDraw carries their bytes with every draw.
        for (const ArrayState& a : arrays) {
            const uint32_t state = a.bit == 1   ? GL_VERTEX_ARRAY
                                   : a.bit == 2 ? GL_TEXTURE_COORD_ARRAY
                                                : GL_COLOR_ARRAY;
            out_.Code(a.enabled ? Op::kEnableClientState : Op::kDisableClientState).U32(state);
            if (a.buffer == 0) continue;
            out_.Code(Op::kBindBuffer).U32(GL_ARRAY_BUFFER).U32(a.buffer);
            out_.Code(Op::kArrayPointer).U32(state).U32(a.size).U32(a.type).U32(a.stride);
            out_.U64(uint64_t(reinterpret_cast<uintptr_t>(a.pointer)));
            out_.Code(Op::kBindBuffer).U32(GL_ARRAY_BUFFER).U32(boundArrayBuffer);
        }
        // The replay's Prelude stops at this marker, and each replayed frame starts just after it.
        out_.Code(Op::kFrameStart);
    }

    // Loops because write may take only part of the bytes. A failed or zero write ends the loop,
    // and the file keeps what was written. The buffer is then released, since done_ prevents
    // another recording.
    void WriteFrame()
    {
        const int fd = open(framePath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        size_t done = 0;
        while (done < out_.bytes.size()) {
            const ssize_t n = write(fd, out_.bytes.data() + done, out_.bytes.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        close(fd);
        out_.bytes.clear();
        out_.bytes.shrink_to_fit();
    }

    double start_ = 0;
    int stats_ = -1;
    // Starts at -1 so the first swap's stats line always passes the 0.25 s test.
    double lastStats_ = -1;
    unsigned long long swaps_ = 0;
    std::string framePath_;
    // Seconds since start_. The first swap at or after this time starts recording.
    double recordAfter_ = 0;
    bool recording_ = false;
    // Once set, never cleared: one frame per process.
    bool done_ = false;
    GlFrame::Writer out_;
};

// Created on first use by whichever wrapper runs first. It is never deleted, so wrappers called
// during static destruction still find it.
Recorder& R()
{
    static Recorder* recorder = new Recorder();  // lives to the process's end, past static teardown
    return *recorder;
}

// Buffer functions reached through glXGetProcAddress: the real ones, looked up there.
using GetProc = void (*(*)(const GLubyte*))();
using BindBufferFn = void (*)(GLenum, GLuint);
using GenBuffersFn = void (*)(GLsizei, GLuint*);
using DeleteBuffersFn = void (*)(GLsizei, const GLuint*);
using BufferDataFn = void (*)(GLenum, ptrdiff_t, const void*, GLenum);
using BufferSubDataFn = void (*)(GLenum, ptrdiff_t, ptrdiff_t, const void*);

// The driver's glXGetProcAddressARB, looked up once. Both exported get-proc functions fall back to
// it, and RealProc uses it.
GetProc RealGetProc()
{
    static GetProc real = Real<GetProc>("glXGetProcAddressARB");
    return real;
}

// Looks the buffer functions up through the driver's get-proc function. The Wrap functions then
// call the driver's entry points and not the wrappers that Wrapper hands out.
template <typename F> F RealProc(const char* name)
{
    return reinterpret_cast<F>(RealGetProc()(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

extern "C" {

// Like the wrappers that follow, it finds the real function on its first call. It appends a record
// only while recording and always passes the call on unchanged.
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    static auto real = Real<void (*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor");
    if (R().On()) R().Out().Code(Op::kClearColor).F32(r).F32(g).F32(b).F32(a);
    real(r, g, b, a);
}

void glClear(GLbitfield mask)
{
    static auto real = Real<void (*)(GLbitfield)>("glClear");
    if (R().On()) R().Out().Code(Op::kClear).U32(mask);
    real(mask);
}

void glEnable(GLenum cap)
{
    static auto real = Real<void (*)(GLenum)>("glEnable");
    if (R().On()) R().Out().Code(Op::kEnable).U32(cap);
    real(cap);
}

void glDisable(GLenum cap)
{
    static auto real = Real<void (*)(GLenum)>("glDisable");
    if (R().On()) R().Out().Code(Op::kDisable).U32(cap);
    real(cap);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    static auto real = Real<void (*)(GLenum, GLenum)>("glBlendFunc");
    if (R().On()) R().Out().Code(Op::kBlendFunc).U32(source).U32(destination);
    real(source, destination);
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    static auto real = Real<void (*)(GLint, GLint, GLsizei, GLsizei)>("glScissor");
    if (R().On()) R().Out().Code(Op::kScissor).I32(x).I32(y).I32(width).I32(height);
    real(x, y, width, height);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    static auto real = Real<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    if (R().On()) R().Out().Code(Op::kViewport).I32(x).I32(y).I32(width).I32(height);
    real(x, y, width, height);
}

void glMatrixMode(GLenum mode)
{
    static auto real = Real<void (*)(GLenum)>("glMatrixMode");
    if (R().On()) R().Out().Code(Op::kMatrixMode).U32(mode);
    real(mode);
}

void glLoadIdentity()
{
    static auto real = Real<void (*)()>("glLoadIdentity");
    if (R().On()) R().Out().Code(Op::kLoadIdentity);
    real();
}

void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
    static auto real =
        Real<void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)>("glOrtho");
    if (R().On()) R().Out().Code(Op::kOrtho).F64(l).F64(r).F64(b).F64(t).F64(n).F64(f);
    real(l, r, b, t, n, f);
}

// The enabled flag is kept even when not recording. BeginRecording and RecordDraw need to know
// which arrays are on.
void glEnableClientState(GLenum array)
{
    static auto real = Real<void (*)(GLenum)>("glEnableClientState");
    if (ArrayState* a = R().Array(array)) a->enabled = true;
    if (R().On()) R().Out().Code(Op::kEnableClientState).U32(array);
    real(array);
}

void glDisableClientState(GLenum array)
{
    static auto real = Real<void (*)(GLenum)>("glDisableClientState");
    if (ArrayState* a = R().Array(array)) a->enabled = false;
    if (R().On()) R().Out().Code(Op::kDisableClientState).U32(array);
    real(array);
}

// Stores the array's format, pointer and the buffer bound at this moment. A later change of
// binding does not alter which buffer this pointer refers to.
static void KeepPointer(GLenum array, GLint size, GLenum type, GLsizei stride, const void* p)
{
    ArrayState* a = R().Array(array);
    a->size = uint32_t(size);
    a->type = type;
    a->stride = uint32_t(stride);
    a->pointer = static_cast<const uint8_t*>(p);
    a->buffer = R().boundArrayBuffer;
    // Pointers into client memory are taken with each draw.
    if (R().On() && a->buffer != 0) {
        R().Out().Code(Op::kArrayPointer).U32(array).U32(a->size).U32(type).U32(a->stride);
        R().Out().U64(uint64_t(reinterpret_cast<uintptr_t>(p)));
    }
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    static auto real = Real<void (*)(GLint, GLenum, GLsizei, const void*)>("glVertexPointer");
    KeepPointer(GL_VERTEX_ARRAY, size, type, stride, p);
    real(size, type, stride, p);
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    static auto real = Real<void (*)(GLint, GLenum, GLsizei, const void*)>("glTexCoordPointer");
    KeepPointer(GL_TEXTURE_COORD_ARRAY, size, type, stride, p);
    real(size, type, stride, p);
}

void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* p)
{
    static auto real = Real<void (*)(GLint, GLenum, GLsizei, const void*)>("glColorPointer");
    KeepPointer(GL_COLOR_ARRAY, size, type, stride, p);
    real(size, type, stride, p);
}

// The draw is recorded before the driver runs it, so the client arrays are copied from the same
// memory the driver reads.
void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    static auto real = Real<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (R().On()) R().RecordDraw(mode, first, count);
    real(mode, first, count);
}

// The target is kept per texture so BeginRecording can bind it with the same target. Name 0 is
// never added to the map.
void glBindTexture(GLenum target, GLuint name)
{
    static auto real = Real<void (*)(GLenum, GLuint)>("glBindTexture");
    R().boundTexture = name;
    if (name) R().textures[name].target = target;
    if (R().On()) R().Out().Code(Op::kBindTexture).U32(target).U32(name);
    real(target, name);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels)
{
    static auto real =
        Real<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
            "glTexImage2D");
    // Only level-0 RGBA unsigned-byte images with data are copied: 4 bytes per pixel, so 64x32
    // gives 8192 bytes. Any other image gets 0 bytes, and its record carries no pixels.
    const size_t bytes = pixels && type == GL_UNSIGNED_BYTE && format == GL_RGBA && level == 0
                             ? size_t(width) * size_t(height) * 4
                             : 0;
    // Only level 0 is kept, and only for a bound nonzero texture. Each call replaces the earlier
    // image.
    if (level == 0 && R().boundTexture) {
        TextureState& t = R().textures[R().boundTexture];
        t.internalFormat = uint32_t(internalFormat);
        t.width = uint32_t(width);
        t.height = uint32_t(height);
        t.format = format;
        t.type = type;
        const auto* p = static_cast<const uint8_t*>(pixels);
        t.pixels.assign(p, p + bytes);
    }
    if (R().On()) {
        R().Out()
            .Code(Op::kTexImage2D)
            .U32(target)
            .U32(uint32_t(level))
            .U32(uint32_t(internalFormat));
        R().Out()
            .U32(uint32_t(width))
            .U32(uint32_t(height))
            .U32(uint32_t(border))
            .U32(format)
            .U32(type);
        R().Out().Blob(bytes ? pixels : nullptr, bytes);
    }
    real(target, level, internalFormat, width, height, border, format, type, pixels);
}

void glTexParameteri(GLenum target, GLenum name, GLint value)
{
    static auto real = Real<void (*)(GLenum, GLenum, GLint)>("glTexParameteri");
    // Kept per texture, and the last value of each parameter wins.
    if (R().boundTexture) R().textures[R().boundTexture].parameters[name] = uint32_t(value);
    if (R().On()) R().Out().Code(Op::kTexParameter).U32(target).U32(name).U32(uint32_t(value));
    real(target, name, value);
}

void glTexEnvi(GLenum target, GLenum name, GLint value)
{
    static auto real = Real<void (*)(GLenum, GLenum, GLint)>("glTexEnvi");
    // The texture environment is not copied. BeginRecording queries its mode from GL instead.
    if (R().On()) R().Out().Code(Op::kTexEnv).U32(target).U32(name).U32(uint32_t(value));
    real(target, name, value);
}

void glDeleteTextures(GLsizei n, const GLuint* names)
{
    static auto real = Real<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
    // Each name is erased from the copy and recorded as its own kDeleteTexture.
    for (GLsizei i = 0; i < n; ++i) {
        R().textures.erase(names[i]);
        if (R().On()) R().Out().Code(Op::kDeleteTexture).U32(names[i]);
    }
    real(n, names);
}

// ---- buffers

static void WrapBindBuffer(GLenum target, GLuint name)
{
    static auto real = RealProc<BindBufferFn>("glBindBuffer");
    // Other targets are still recorded and passed on, but only the array buffer binding is
    // tracked.
    if (target == GL_ARRAY_BUFFER) R().boundArrayBuffer = name;
    if (R().On()) R().Out().Code(Op::kBindBuffer).U32(target).U32(name);
    real(target, name);
}

static void WrapGenBuffers(GLsizei n, GLuint* names)
{
    // Passes straight through. A buffer's copy appears with its first glBufferData.
    static auto real = RealProc<GenBuffersFn>("glGenBuffers");
    real(n, names);
}

static void WrapDeleteBuffers(GLsizei n, const GLuint* names)
{
    static auto real = RealProc<DeleteBuffersFn>("glDeleteBuffers");
    for (GLsizei i = 0; i < n; ++i) {
        R().buffers.erase(names[i]);
        if (R().On()) R().Out().Code(Op::kDeleteBuffer).U32(names[i]);
    }
    real(n, names);
}

static void WrapBufferData(GLenum target, ptrdiff_t size, const void* data, GLenum usage)
{
    static auto real = RealProc<BufferDataFn>("glBufferData");
    if (target == GL_ARRAY_BUFFER && R().boundArrayBuffer) {
        BufferState& b = R().buffers[R().boundArrayBuffer];
        b.usage = usage;
        const auto* p = static_cast<const uint8_t*>(data);
        // With null data, the copy becomes that many zero bytes. The record keeps the size as its
        // own field, because Blob writes size 0 for null data and the replay then passes null.
        if (p)
            b.contents.assign(p, p + size);
        else
            b.contents.assign(size_t(size), 0);
    }
    if (R().On()) {
        R().Out().Code(Op::kBufferData).U32(target).U32(usage).U64(uint64_t(size));
        R().Out().Blob(data, uint64_t(size));
    }
    real(target, size, data, usage);
}

static void WrapBufferSubData(GLenum target, ptrdiff_t offset, ptrdiff_t size, const void* data)
{
    static auto real = RealProc<BufferSubDataFn>("glBufferSubData");
    if (target == GL_ARRAY_BUFFER && R().boundArrayBuffer) {
        BufferState& b = R().buffers[R().boundArrayBuffer];
        // The copy is updated only when the range fits its current contents. While recording, the
        // data is written regardless.
        if (size_t(offset + size) <= b.contents.size())
            std::memcpy(b.contents.data() + offset, data, size_t(size));
    }
    if (R().On()) {
        R().Out().Code(Op::kBufferSubData).U32(target).U64(uint64_t(offset));
        R().Out().Blob(data, uint64_t(size));
    }
    real(target, offset, size, data);
}

// Exported buffer functions for programs that link them directly. They share the wrappers that
// glXGetProcAddress hands out.
void glBindBuffer(GLenum target, GLuint name)
{
    WrapBindBuffer(target, name);
}
void glGenBuffers(GLsizei n, GLuint* names)
{
    WrapGenBuffers(n, names);
}
void glDeleteBuffers(GLsizei n, const GLuint* names)
{
    WrapDeleteBuffers(n, names);
}
void glBufferData(GLenum t, ptrdiff_t s, const void* d, GLenum u)
{
    WrapBufferData(t, s, d, u);
}
void glBufferSubData(GLenum t, ptrdiff_t o, ptrdiff_t s, const void* d)
{
    WrapBufferSubData(t, o, s, d);
}

// Returns a wrapper for the five buffer functions, with or without the ARB suffix. For example,
// "glBufferDataARB" gives WrapBufferData. Any other name gives null, so the caller falls back to
// the driver.
static void (*Wrapper(const char* name))()
{
    const std::string n = name;
    auto is = [&](const char* base) { return n == base || n == std::string(base) + "ARB"; };
    if (is("glBindBuffer")) return reinterpret_cast<void (*)()>(&WrapBindBuffer);
    if (is("glGenBuffers")) return reinterpret_cast<void (*)()>(&WrapGenBuffers);
    if (is("glDeleteBuffers")) return reinterpret_cast<void (*)()>(&WrapDeleteBuffers);
    if (is("glBufferData")) return reinterpret_cast<void (*)()>(&WrapBufferData);
    if (is("glBufferSubData")) return reinterpret_cast<void (*)()>(&WrapBufferSubData);
    return nullptr;
}

void (*glXGetProcAddressARB(const GLubyte* name))()
{
    if (auto wrapper = Wrapper(reinterpret_cast<const char*>(name))) return wrapper;
    return RealGetProc()(name);
}

// Both get-proc names go through the same lookup.
void (*glXGetProcAddress(const GLubyte* name))()
{
    return glXGetProcAddressARB(name);
}

// The real swap runs first. Swapped then ends the kept frame after its last call, or takes the
// starting state for the frame that follows this swap.
void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static auto real = Real<void (*)(Display*, GLXDrawable)>("glXSwapBuffers");
    real(display, drawable);
    R().Swapped();
}

}  // extern "C"

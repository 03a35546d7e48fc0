/*
 * Serves and fetches the CLIPBOARD selection through Xlib for one window. As owner, SetText takes
 * the selection, and ProcessEvent sends each SelectionRequest through AnswerRequest to StoreText.
 * StoreText writes the text whole or starts an INCR transfer kept in transfer_, which
 * SendNextChunk carries on as the requestor deletes the property. As requester, GetText calls
 * Request for each target, and WaitForEvent polls the connection until a matching event comes or
 * the deadline passes. ReadProperty then reads the answer whole, or ReadIncrementally reads it
 * chunk by chunk. The owner side shares text_, and transfer_ holds a single outgoing transfer.
 */
#include "ui/linux/X11Clipboard.h"

#include "Utils/TimeUtils.h"
#include "config/Utf8.h"
#include "ui/linux/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <poll.h>

namespace UI {
namespace {

std::string ToLatin1(const std::wstring& text)
{
    // Each wide character becomes one byte, so sizes match; e.g. L"é€" gives "\xE9?" because €
    // (0x20AC) is above 0xFF.
    std::string bytes(text.size(), '?');
    for (size_t i = 0; i < text.size(); ++i)
        if (uint32_t(text[i]) <= 0xFF) bytes[i] = char(text[i]);
    return bytes;
}

std::wstring FromLatin1(const std::string& bytes)
{
    std::wstring text(bytes.size(), L'\0');
    // The uint8_t cast keeps bytes 0x80 to 0xFF from sign-extending where char is signed.
    for (size_t i = 0; i < bytes.size(); ++i) text[i] = wchar_t(uint8_t(bytes[i]));
    return text;
}

// A property's type, format and size in bytes, without reading it.
struct PropertyShape {
    Atom type = None;
    int format = 0;
    unsigned long bytes = 0;
};

PropertyShape QueryProperty(Display* display, ::Window window, Atom property)
{
    PropertyShape shape;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    // A zero-length read fetches no data but still reports type, format and, in the bytes-after
    // field, the whole size in bytes.
    XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &shape.type,
                       &shape.format, &items, &shape.bytes, &data);
    if (data) XFree(data);
    return shape;
}

// The whole property as bytes (format 8), deleting it.
std::string TakeProperty(Display* display, ::Window window, Atom property, unsigned long bytes)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, rounded up: 10 bytes ask for 3. Deleting on read is what
    // asks an INCR owner for its next chunk.
    XGetWindowProperty(display, window, property, 0, long((bytes + 3) / 4), True, AnyPropertyType,
                       &type, &format, &items, &after, &data);
    std::string out;
    // For format 8 the item count is the byte count.
    if (data && format == 8) out.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return out;
}

}  // namespace

X11Clipboard::X11Clipboard(Display* display, const unsigned long* window)
    : display_(display),
      window_(window)
{
    clipboard_ = XInternAtom(display, "CLIPBOARD", False);
    targets_ = XInternAtom(display, "TARGETS", False);
    utf8_ = XInternAtom(display, "UTF8_STRING", False);
    property_ = XInternAtom(display, "XCLIP_OUT", False);
    incr_ = XInternAtom(display, "INCR", False);
    long limit = XExtendedMaxRequestSize(display);
    // Zero means the server has no extended request length, so the plain limit is used.
    if (limit == 0) limit = XMaxRequestSize(display);
    chunkSize_ = size_t(limit) / 4;
}

void X11Clipboard::SetText(const std::wstring& text)
{
    text_ = text;
    XSetSelectionOwner(display_, clipboard_, *window_, CurrentTime);
    // Sent at once: a paste that comes before the next event poll would find no owner yet.
    XFlush(display_);
}

bool X11Clipboard::ProcessEvent(const XEvent& event)
{
    switch (event.type) {
    case SelectionRequest:
        AnswerRequest(event);
        return true;
    case SelectionClear:
        // Another client took the selection; from now on GetText asks that owner.
        text_.clear();
        return true;
    case PropertyNotify:
        // A PropertyNotify outside an outgoing transfer returns false, so the host still sees it.
        return SendNextChunk(event);
    default:
        return false;
    }
}

void X11Clipboard::AnswerRequest(const XEvent& event)
{
    const XSelectionRequestEvent& request = event.xselectionrequest;
    // Obsolete requestors name no property: the target's name serves.
    const Atom property = request.property != None ? request.property : request.target;
    // The requestor may be gone by now; that must not end this program.
    const XErrorTrap trap(display_);
    // Runs inside the trap, and so does the reply, because the trap syncs only when it goes out of
    // scope.
    const bool stored = StoreText(request.requestor, property, request.target);
    XEvent answer{};
    answer.xselection.type = SelectionNotify;
    answer.xselection.display = display_;
    answer.xselection.requestor = request.requestor;
    answer.xselection.selection = request.selection;
    answer.xselection.target = request.target;
    // None tells the requestor that the target was refused.
    answer.xselection.property = stored ? property : None;
    answer.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, 0, &answer);
    XFlush(display_);
}

bool X11Clipboard::StoreText(::Window requestor, Atom property, Atom target)
{
    if (target == targets_) {
        // Format 32 properties take an array of long, which Atom is, so the list is passed as it
        // stands.
        const Atom offered[] = {targets_, utf8_, XA_STRING};
        XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        return true;
    }
    if (target != utf8_ && target != XA_STRING) return false;
    std::string bytes = target == utf8_ ? Utf8::FromWide(text_) : ToLatin1(text_);
    if (bytes.size() <= chunkSize_) {
        XChangeProperty(display_, requestor, property, target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        return true;
    }
    // Too large for one request: the requestor deletes the property to ask for each chunk.
    XSelectInput(display_, requestor, PropertyChangeMask);
    const long size = long(bytes.size());  // a lower bound of the size, as INCR announces it
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfer_ = {requestor, property, target, std::move(bytes), 0};
    return true;
}

bool X11Clipboard::SendNextChunk(const XEvent& event)
{
    const XPropertyEvent& notice = event.xproperty;
    // No transfer running, another window or property, or a new value rather than a deletion: not
    // this transfer's event.
    if (transfer_.requestor == 0 || notice.window != transfer_.requestor ||
        notice.atom != transfer_.property || notice.state != PropertyDelete)
        return false;
    const XErrorTrap trap(display_);
    // Once offset reaches the end, size is 0. With 65536-byte chunks, 150000 bytes go as 65536,
    // 65536 and 18928, then an empty chunk.
    const size_t size = std::min(chunkSize_, transfer_.bytes.size() - transfer_.offset);
    XChangeProperty(
        display_, transfer_.requestor, transfer_.property, transfer_.type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(transfer_.bytes.data() + transfer_.offset),
        int(size));
    transfer_.offset += size;
    if (size == 0) {  // the zero-length chunk ends the transfer
        // Stops watching the requestor's window and clears transfer_, so later PropertyNotify
        // events pass through.
        XSelectInput(display_, transfer_.requestor, 0);
        transfer_ = Transfer();
    }
    XFlush(display_);
    return true;
}

std::wstring X11Clipboard::GetText()
{
    const ::Window window = *window_;
    const ::Window owner = XGetSelectionOwner(display_, clipboard_);
    if (owner == None) return {};
    // Answered locally: WaitForEvent removes only matching events, so a request to this window
    // would sit unanswered until time-out.
    if (owner == window) return text_;
    SelectPropertyEvents();
    // UTF8_STRING first; STRING only when the owner refuses it.
    for (const Atom target : {utf8_, Atom(XA_STRING)}) {
        bool refused = false;
        std::wstring text;
        // A time-out ends the attempt, so STRING is not tried after a second wait.
        if (!Request(target, refused, text)) return {};
        if (!refused) return text;
    }
    return {};
}

void X11Clipboard::SelectPropertyEvents()
{
    // INCR chunks are announced by PropertyNotify on this window.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, *window_, &attributes)) return;
    // Only adds the mask, keeping whatever the host already selected.
    if (attributes.your_event_mask & PropertyChangeMask) return;
    XSelectInput(display_, *window_, attributes.your_event_mask | PropertyChangeMask);
}

bool X11Clipboard::Request(Atom target, bool& refused, std::wstring& text)
{
    const ::Window window = *window_;
    XDeleteProperty(display_, window, property_);  // what a timed-out transfer left behind
    XConvertSelection(display_, clipboard_, target, property_, window, CurrentTime);
    XFlush(display_);
    XEvent answer;
    if (!WaitForEvent(&IsSelectionNotify, answer)) return false;
    // The owner answers a refusal with property None.
    refused = answer.xselection.property == None;
    if (!refused) text = ReadProperty();
    return true;
}

std::wstring X11Clipboard::ReadProperty()
{
    const ::Window window = *window_;
    const PropertyShape shape = QueryProperty(display_, window, property_);
    if (shape.type == incr_) return ReadIncrementally();
    // Anything but bytes, or more than kMaxTextBytes, is deleted unread.
    if (shape.format != 8 || shape.bytes > kMaxTextBytes) {
        XDeleteProperty(display_, window, property_);
        return {};
    }
    return Decode(shape.type, TakeProperty(display_, window, property_, shape.bytes));
}

std::wstring X11Clipboard::ReadIncrementally()
{
    const ::Window window = *window_;
    XDeleteProperty(display_, window, property_);  // asks for the first chunk
    XFlush(display_);
    std::string bytes;
    Atom type = None;
    XEvent notice;
    // Each wait gets a fresh deadline, so the limit applies per chunk rather than to the whole
    // transfer.
    while (WaitForEvent(&IsNewChunk, notice)) {
        const PropertyShape shape = QueryProperty(display_, window, property_);
        // The notice of the INCR property itself, or of a chunk already read.
        if (shape.type == None || shape.type == incr_) continue;
        // An empty property marks the end of the INCR transfer.
        if (shape.bytes == 0 || shape.format != 8) {
            XDeleteProperty(display_, window, property_);
            return Decode(type, bytes);
        }
        // Over the limit: the loop stops, the property is deleted and the empty text is returned.
        if (bytes.size() + shape.bytes > kMaxTextBytes) break;
        type = shape.type;
        bytes += TakeProperty(display_, window, property_, shape.bytes);  // asks for the next
        XFlush(display_);
    }
    XDeleteProperty(display_, window, property_);
    return {};
}

std::wstring X11Clipboard::Decode(Atom type, const std::string& bytes) const
{
    // Every type other than UTF8_STRING, STRING included, is read as ISO-8859-1.
    return type == utf8_ ? Utf8::ToWide(bytes) : FromLatin1(bytes);
}

bool X11Clipboard::WaitForEvent(int (*match)(Display*, XEvent*, char*), XEvent& out)
{
    const uint64_t limit = uint64_t(std::chrono::nanoseconds(kAnswerLimit).count());
    const uint64_t deadline = OS_UTILS::GetMonotonicTimeNs() + limit;
    // XCheckIfEvent removes only the matching event and leaves the others queued for the host's
    // loop.
    while (!XCheckIfEvent(display_, &out, match, reinterpret_cast<char*>(this))) {
        const uint64_t now = OS_UTILS::GetMonotonicTimeNs();
        if (now >= deadline) return false;
        // Rounds up to whole milliseconds, capped at 10: 3.2 ms left waits 4, 500 ms left waits
        // 10. Events that Xlib has already buffered do not wake poll, so the queue is checked
        // again often.
        const int wait = int(std::min<uint64_t>((deadline - now) / 1000000 + 1, 10));
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        poll(&connection, 1, wait);
    }
    return true;
}

int X11Clipboard::IsSelectionNotify(Display*, XEvent* event, char* self)
{
    // self is the this pointer that WaitForEvent passes through XCheckIfEvent.
    const auto* clipboard = reinterpret_cast<const X11Clipboard*>(self);
    return event->type == SelectionNotify && event->xselection.requestor == *clipboard->window_ &&
           event->xselection.selection == clipboard->clipboard_;
}

int X11Clipboard::IsNewChunk(Display*, XEvent* event, char* self)
{
    const auto* clipboard = reinterpret_cast<const X11Clipboard*>(self);
    return event->type == PropertyNotify && event->xproperty.window == *clipboard->window_ &&
           event->xproperty.atom == clipboard->property_ &&
           event->xproperty.state == PropertyNewValue;
}

}  // namespace UI

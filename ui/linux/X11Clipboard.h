#pragma once
// The CLIPBOARD selection of the program's one X window. As owner it offers TARGETS,
// UTF8_STRING and STRING (ISO-8859-1, "?" for what it cannot carry), incrementally (INCR)
// when a text is larger than one request may carry. As requester it asks for UTF8_STRING,
// then STRING, and gives up with the empty text on an owner that does not answer within a
// second (for the answer and for each INCR chunk): the main thread waits meanwhile.
#include <chrono>
#include <cstddef>
#include <string>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace UI {

class X11Clipboard {
public:
    static constexpr std::chrono::milliseconds kAnswerLimit{1000};
    // A requested text larger than this is dropped (owners are other programs).
    static constexpr size_t kMaxTextBytes = size_t(64) << 20;

    // The window id is read through the pointer each time: the host may make its window later.
    X11Clipboard(Display* display, const unsigned long* window);
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Stores the text and takes the selection.
    void SetText(const std::wstring& text);
    // The owner's text; the stored one while this window owns the selection, the empty text
    // without an owner, on refusal or on time-out.
    std::wstring GetText();
    // SelectionRequest, SelectionClear and the PropertyNotify events of an outgoing INCR
    // transfer; false for every other event.
    bool ProcessEvent(const XEvent& event);

    // Bytes per INCR chunk and the largest text sent whole.
    size_t GetChunkSize() const { return chunkSize_; }

private:
    struct Transfer {
        unsigned long requestor = 0;  // 0: none
        unsigned long property = 0;
        unsigned long type = 0;
        std::string bytes;
        size_t offset = 0;
    };

    void AnswerRequest(const XEvent& event);
    bool StoreText(unsigned long requestor, unsigned long property, unsigned long target);
    bool SendNextChunk(const XEvent& event);
    bool WaitForEvent(int (*match)(Display*, XEvent*, char*), XEvent& out);
    // The answer to a conversion into target: false on time-out; text empty on refusal.
    bool Request(unsigned long target, bool& refused, std::wstring& text);
    std::wstring ReadProperty();
    std::wstring ReadIncrementally();
    std::wstring Decode(unsigned long type, const std::string& bytes) const;
    void SelectPropertyEvents();

    static int IsSelectionNotify(Display*, XEvent* event, char* self);
    static int IsNewChunk(Display*, XEvent* event, char* self);

    Display* display_;
    const unsigned long* window_;
    std::wstring text_;
    unsigned long clipboard_, targets_, utf8_, property_, incr_;
    size_t chunkSize_ = 0;
    Transfer transfer_;
};

}  // namespace UI

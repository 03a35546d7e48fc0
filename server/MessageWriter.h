#pragma once
// Builds one outgoing message: the header, then size-prefixed fields. Header word 3 always
// holds the payload bytes appended so far, so the message is complete after every append.
#include "ServerAPI/MessageHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MessageWriter {
public:
    void Begin(uint32_t code);
    void AppendU32(uint32_t value);
    void AppendBlock(const void* bytes, size_t n);
    void AppendString(std::string_view bytes);
    // Wide text in UTF-8 form.
    void AppendUtf8String(std::wstring_view text);

    std::vector<uint8_t>& Message() { return message_; }

private:
    void AppendField(const void* bytes, size_t n);

    std::vector<uint8_t> message_;
};

// Appends a wide text in the process locale's multibyte form (WriteWideString).
MessageWriter& operator<<(MessageWriter& writer, const std::wstring& text);

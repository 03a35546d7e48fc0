#include "server/MessageWriter.h"

#include "ServerAPI/WireBytes.h"
#include "Utils/IConsoleLogger.h"
#include "config/Utf8.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace {

constexpr size_t kMaxWireTextChars = 0x7FFFFFFF;
// The locale form is given at most this many bytes per character.
constexpr size_t kLocaleBytesPerChar = 4;

}  // namespace

void MessageWriter::Begin(uint32_t code)
{
    message_.assign(kMessageHeaderBytes, 0);
    Wire::StoreU32(message_.data() + kMessageMagicOffset, kMessageMagic);
    Wire::StoreU32(message_.data() + kMessageCodeOffset, code);
}

void MessageWriter::AppendField(const void* bytes, size_t n)
{
    const size_t at = message_.size();
    message_.resize(at + kFieldSizeBytes + n);
    Wire::StoreU32(message_.data() + at, static_cast<uint32_t>(n));
    if (n != 0) std::memcpy(message_.data() + at + kFieldSizeBytes, bytes, n);
    Wire::StoreU32(message_.data() + kMessageLengthOffset,
                   static_cast<uint32_t>(message_.size() - kMessageHeaderBytes));
}

void MessageWriter::AppendU32(uint32_t value)
{
    uint8_t bytes[4];
    Wire::StoreU32(bytes, value);
    AppendField(bytes, sizeof bytes);
}

void MessageWriter::AppendBlock(const void* bytes, size_t n)
{
    AppendField(bytes, n);
}

void MessageWriter::AppendString(std::string_view bytes)
{
    AppendField(bytes.data(), bytes.size());
}

void MessageWriter::AppendUtf8String(std::wstring_view text)
{
    AppendString(Utf8::FromWide(text));
}

MessageWriter& operator<<(MessageWriter& writer, const std::wstring& text)
{
    if (text.size() > kMaxWireTextChars) {
        LogToConsoleLoggers("VEXA", "WARNING", "operator<<", __FILE__, __LINE__,
                            "Unable to send string through the socket. String too long ");
        // Its length can't be told in a u32 size prefix: send an empty text so that the
        // message keeps its layout.
        writer.AppendString({});
        return writer;
    }
    std::string bytes;
    bytes.reserve(text.size());
    std::mbstate_t state{};
    char mb[MB_LEN_MAX];
    for (wchar_t wc : text) {
        if (wc == L'\0') break;
        const size_t n = std::wcrtomb(mb, wc, &state);
        // Conversion stops at the first character the locale can't represent.
        if (n == static_cast<size_t>(-1) || n > kLocaleBytesPerChar) break;
        bytes.append(mb, n);
    }
    writer.AppendString(bytes);
    return writer;
}

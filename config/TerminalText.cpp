#include "config/TerminalText.h"

namespace {

bool IsControl(unsigned c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

template <class Text> void AppendEscape(Text& out, unsigned c)
{
    static const char kDigits[] = "0123456789abcdef";
    out += '\\';
    out += 'x';
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

}  // namespace

std::wstring EscapeControlCharacters(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (IsControl(static_cast<unsigned>(c)))
            AppendEscape(out, static_cast<unsigned>(c));
        else
            out += c;
    }
    return out;
}

std::string EscapeControlCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // a C1 control in UTF-8
            AppendEscape(out, next);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(out, byte);
        } else {
            out += text[i];
        }
    }
    return out;
}

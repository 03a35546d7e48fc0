#include "config/TerminalText.h"

#include "config/Utf8.h"

#include <string_view>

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
    for (size_t i = 0; i < text.size();) {
        const Utf8::Sequence sequence = Utf8::DecodeFirst(std::string_view(text).substr(i));
        if (!sequence.valid) {
            for (size_t k = 0; k < sequence.length; ++k)
                AppendEscape(out, static_cast<unsigned char>(text[i + k]));
        } else if (IsControl(sequence.cp)) {
            AppendEscape(out, sequence.cp);
        } else {
            out.append(text, i, sequence.length);
        }
        i += sequence.length;
    }
    return out;
}

/*
 * Escapes control and bidirectional characters so that text can be printed on a terminal:
 * IsEscaped picks the characters, AppendEscape writes them as hex, and the wide and UTF-8 entry
 * points walk the text. Layout decides only whether line breaks and tabs pass through.
 */
#include "config/TerminalText.h"

#include "config/Utf8.h"

#include <string_view>

namespace {

// Line breaks and tabs: what lays a message out without moving the terminal's state.
enum class Layout { kEscaped, kKept };

bool IsBidiControl(unsigned c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool IsEscaped(unsigned c, Layout layout)
{
    // Line breaks and tabs are decided by the layout alone, before the range test below that would
    // otherwise catch them.
    if (c == '\n' || c == '\t') return layout == Layout::kEscaped;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsBidiControl(c);
}

template <class Text> void AppendEscape(Text& out, unsigned c)
{
    static const char kDigits[] = "0123456789abcdef";
    const int digits = c > 0xFF ? 4 : 2;
    out += '\\';
    out += digits == 4 ? 'u' : 'x';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
}

std::wstring EscapeWide(const std::wstring& text, Layout layout)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (IsEscaped(static_cast<unsigned>(c), layout))
            AppendEscape(out, static_cast<unsigned>(c));
        else
            out += c;
    }
    return out;
}

}  // namespace

std::wstring EscapeControlCharacters(const std::wstring& text)
{
    return EscapeWide(text, Layout::kEscaped);
}

std::wstring EscapeControlCharactersOfLines(const std::wstring& text)
{
    return EscapeWide(text, Layout::kKept);
}

std::string EscapeLinesToUtf8(const std::wstring& text)
{
    return Utf8::FromWide(EscapeWide(text, Layout::kKept));
}

std::string EscapeControlCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8::Sequence sequence = Utf8::DecodeFirst(std::string_view(text).substr(i));
        if (!sequence.valid) {
            // Each byte of a malformed or truncated sequence is escaped on its own: a lone E2 80
            // at the end of the text gives "\xe2\x80".
            for (size_t k = 0; k < sequence.length; ++k)
                AppendEscape(out, static_cast<unsigned char>(text[i + k]));
        } else if (IsEscaped(sequence.cp, Layout::kEscaped)) {
            AppendEscape(out, sequence.cp);
        } else {
            out.append(text, i, sequence.length);
        }
        i += sequence.length;
    }
    return out;
}

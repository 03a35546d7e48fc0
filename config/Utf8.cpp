/*
 * Converts between UTF-8 and wide text and cuts UTF-8 text on a sequence boundary. DecodeFirst
 * reads one sequence and says how many bytes to skip; ToWide repeats it and drops what is invalid,
 * while FromWide encodes each character through AppendCodePoint. Shorten and ToWideShortened keep
 * the start that KeptBytes allows and add an ellipsis.
 */
#include "config/Utf8.h"

#include <cstdint>

namespace Utf8 {

Sequence DecodeFirst(std::string_view in)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    // The text must not be empty: the first byte is read without a size check.
    const unsigned char b = s[0];
    if (b < 0x80) return {b, 1, true};
    size_t len;
    char32_t cp;
    // Bounds of the second byte exclude overlong forms, surrogates and values above U+10FFFF,
    // so every error shows at the first byte that does not fit.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false};  // a stray continuation byte or a byte that never starts one
    }
    size_t j = 1;
    // The loop also stops at the end of the text, so a truncated sequence comes back invalid with
    // the count of bytes present.
    for (; j < len && j < n; ++j) {
        const unsigned char c = s[j];
        // A byte out of its bounds ends the sequence: E0 9F gives {0, 1, false}, so decoding
        // resumes at 9F, which is then dropped on its own as a stray continuation byte.
        if (c < (j == 1 ? lo : 0x80) || c > (j == 1 ? hi : 0xBF)) break;
        cp = (cp << 6) | (c & 0x3F);
    }
    return {j == len ? cp : 0, j, j == len};
}

std::wstring ToWide(std::string_view in)
{
    std::wstring out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        // ASCII bytes are copied without calling DecodeFirst.
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            out.push_back(static_cast<wchar_t>(in[i++]));
            continue;
        }
        const Sequence sequence = DecodeFirst(in.substr(i));
        if (sequence.valid) out.push_back(static_cast<wchar_t>(sequence.cp));
        i += sequence.length;
    }
    return out;
}

size_t CutLength(std::string_view utf8, size_t maxBytes)
{
    constexpr size_t kLongestSequence = 4;
    if (utf8.size() <= maxBytes) return utf8.size();
    size_t end = maxBytes;
    // Steps back at most three bytes: for 'a', 'b', E2, 82, AC with maxBytes 4, bytes 4 and 3 are
    // continuation bytes, so the cut moves to 2 and the partial sequence is left out.
    for (size_t back = 1; back < kLongestSequence && end > 0; ++back) {
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) != 0x80) break;
        --end;
    }
    return end;
}

namespace {

// How much of a text longer than maxBytes stays before the ellipsis.
size_t KeptBytes(std::string_view utf8, size_t maxBytes)
{
    // With maxBytes 10 the cut is sought at 7, leaving room for the three ellipsis bytes; at 3 or
    // fewer nothing is kept.
    return CutLength(utf8, maxBytes > kEllipsis.size() ? maxBytes - kEllipsis.size() : 0);
}

}  // namespace

std::string Shorten(std::string_view utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return std::string(utf8);
    std::string out(utf8.substr(0, KeptBytes(utf8, maxBytes)));
    out += kEllipsis;
    return out;
}

std::wstring ToWideShortened(std::string_view utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return ToWide(utf8);
    std::wstring out = ToWide(utf8.substr(0, KeptBytes(utf8, maxBytes)));
    out += L'\u2026';
    return out;
}

bool AppendCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        return false;
    }
    return true;
}

std::string FromWide(std::wstring_view in)
{
    std::string out;
    out.reserve(in.size());
    // A character that is not a scalar value is dropped, since AppendCodePoint then appends
    // nothing.
    for (wchar_t wc : in) AppendCodePoint(out, static_cast<char32_t>(static_cast<uint32_t>(wc)));
    return out;
}

}  // namespace Utf8

#pragma once
// The tree's one UTF-8 <-> wide text converter. Wide text holds 32-bit code points.
// Nothing is ever substituted: ill-formed, overlong and truncated sequences, surrogates and
// code points above U+10FFFF are dropped, and decoding resumes at the offending byte.
#include <string>
#include <string_view>

namespace Utf8 {

std::wstring ToWide(std::string_view utf8);

// The first sequence of a non-empty text: its code point and length when it is well-formed;
// otherwise valid is false and length counts the bytes before the one where decoding resumes.
struct Sequence {
    char32_t cp;
    size_t length;
    bool valid;
};
Sequence DecodeFirst(std::string_view utf8);

std::string FromWide(std::wstring_view wide);

// "\u2026" in UTF-8: what ends a shortened text.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// The length of the longest start of text, at most maxBytes, that splits no sequence: the cut
// moves back over the continuation bytes it would leave behind (no further than one sequence
// reaches, so a malformed text may still be split).
size_t CutLength(std::string_view utf8, size_t maxBytes);
// Text longer than maxBytes cut to fit in maxBytes with kEllipsis at its end; the cut falls
// before the sequence it would split. Shorter text is kept as it is.
std::string Shorten(std::string_view utf8, size_t maxBytes);
// ToWide(Shorten(utf8, maxBytes)), without converting or copying what is cut off.
std::wstring ToWideShortened(std::string_view utf8, size_t maxBytes);

// Appends the encoding of one code point; returns false (and appends nothing) when it is
// not a Unicode scalar value.
bool AppendCodePoint(std::string& out, char32_t cp);

}  // namespace Utf8

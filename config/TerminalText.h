#pragma once
// Text from a peer or a hand-edited file as the programs print it on a terminal.
#include <string>

// Control characters (U+0000 to U+001F, U+007F and the C1 range U+0080 to U+009F) become "\xHH"
// escapes, so that a name cannot clear the screen, move the cursor, retitle the window or hide
// what precedes it; the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) become "\uHHHH" escapes, so that it cannot reorder what the terminal shows.
// Every other character stays as it is.
std::wstring EscapeControlCharacters(const std::wstring& text);
// The same for narrow UTF-8 text (a C1 character's pair as one escape of its code point); every
// byte that is not part of a well-formed sequence is escaped too, so that the terminal never
// gets to interpret a stray byte.
std::string EscapeControlCharacters(const std::string& text);
// The same, but a message's line breaks ("\n") and tabs are its own and stay: neither moves
// any state of the terminal beyond the line.
std::wstring EscapeControlCharactersOfLines(const std::wstring& text);
// EscapeControlCharactersOfLines in UTF-8: a message as it is printed on a terminal or written
// to a log that one may show.
std::string EscapeLinesToUtf8(const std::wstring& text);

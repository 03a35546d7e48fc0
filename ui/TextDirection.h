#pragma once
// The toolkit's small right-to-left support: runs of right-to-left characters are shown
// reversed, neutrals between two of them belonging to the run; digits and left-to-right
// letters keep their order.
#include <string>

namespace UI {

bool IsRightToLeft(wchar_t c);
// Neither right-to-left nor alphanumeric by the environment's locale (made once, kept; no
// process-wide locale switch).
bool IsNeutralChar(wchar_t c);
// Reverses every right-to-left run of the text in place.
void ReorderRightToLeft(std::wstring& text);
// Printable by the C library's wide-character classification under a UTF-8 locale, whatever
// the environment's language (typed text is Unicode).
bool IsPrintableChar(wchar_t c);

}  // namespace UI

#pragma once
// What an adb operation or a device chain handed to its completion, for comparison in tests.
#include "android/ADBConnection.h"

#include <ostream>
#include <string>

namespace test {

struct OpResult {
    int status = -1;  // -1: the completion was not called
    std::string text;
    bool operator==(const OpResult& o) const { return status == o.status && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& os, const OpResult& r)
{
    return os << "(" << r.status << ", \"" << r.text << "\")";
}

// A completion that stores its status and text in `into`.
inline Android::Completion RecordInto(OpResult& into)
{
    return [&into](Android::OpStatus s, std::string text) { into = {s, text}; };
}

}  // namespace test

/*
 * Replaces local time stamps in text so it can be compared with fixed expectations. Matches are
 * found left to right and never overlap, and each 'd' in the shape stands for any decimal digit.
 */
#pragma once
#include <cctype>
#include <string>

// Replaces every local time stamp "_YYYY_MM_DD__hh_mm_ss" in the text by "{STAMP}".
inline std::string MarkStamps(const std::string& text)
{
    const std::string shape = "_dddd_dd_dd__dd_dd_dd";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool match = i + shape.size() <= text.size();
        for (size_t k = 0; match && k < shape.size(); ++k)
            match = shape[k] == 'd' ? isdigit(static_cast<unsigned char>(text[i + k])) != 0
                                    : text[i + k] == shape[k];
        if (match) {
            out += "{STAMP}";
            i += shape.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

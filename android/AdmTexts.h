#pragma once
// Texts handed to completions: catalogue entries as UTF-8, and the refusals of device-supplied
// tokens that could change what a command does.
#include "config/MessageCatalogue.h"

#include <string>

namespace Android {

// A copy taken at once: the entry's UTF-8 cache lasts only until its next conversion.
inline std::string Utf8Text(Config::String* entry)
{
    return entry->GetUtf8();
}

constexpr const char* kInvalidSerialText = "The device serial holds unexpected characters.";
constexpr const char* kInvalidPackageText = "The package name holds unexpected characters.";
constexpr const char* kInvalidPidText = "The process id holds unexpected characters.";
constexpr const char* kOutputTooLargeText =
    "The adb command wrote more than 64 MiB of output and was stopped.";

}  // namespace Android

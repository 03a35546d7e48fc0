#pragma once
// A received message that breaks its layout. It stays a std::runtime_error with the text
// "invalid buffer format" for callers that know only that, but code that must survive a
// malformed peer catches it by this type, never by comparing what().
#include <stdexcept>

class InvalidBufferFormat : public std::runtime_error {
public:
    InvalidBufferFormat() : std::runtime_error("invalid buffer format") {}
};

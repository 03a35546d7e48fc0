#pragma once
// Switches the process's C locale for one test and back to "C" afterwards. Tests run on one
// thread, so the process-wide switch is safe here.
#include <clocale>
#include <string>

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) { ok_ = std::setlocale(LC_ALL, name) != nullptr; }
    ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

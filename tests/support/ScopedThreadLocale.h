#pragma once
// Switches this thread (only) to a locale for the protocol's locale-form texts.
#include <clocale>
#include <locale.h>

class ScopedThreadLocale {
public:
    explicit ScopedThreadLocale(const char* name)
        : locale_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))),
          previous_(locale_ ? uselocale(locale_) : static_cast<locale_t>(0))
    {
    }
    ~ScopedThreadLocale()
    {
        if (!locale_) return;
        uselocale(previous_);
        freelocale(locale_);
    }
    bool Ok() const { return locale_ != static_cast<locale_t>(0); }

private:
    locale_t locale_;
    locale_t previous_;
};

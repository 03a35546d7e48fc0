#pragma once
// Gives a number setting (a typed pointer of TheAppConfig) a value for one scope and restores
// the previous value after it.
#include "config/Number.h"

class ScopedSetting {
public:
    ScopedSetting(Config::Number* setting, double value) : setting_(setting), old_(setting->Get())
    {
        setting_->Set(value);
    }
    ~ScopedSetting() { setting_->Set(old_); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    Config::Number* setting_;
    double old_;
};

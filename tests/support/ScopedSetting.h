#pragma once
// Gives a setting (a typed pointer of TheAppConfig: number, boolean or text) a value for one
// scope and restores the previous value after it.
#include "config/CfgBool.h"
#include "config/Number.h"
#include "config/String.h"

#include <functional>
#include <string>

class ScopedSetting {
public:
    ScopedSetting(Config::Number* setting, double value)
        : restore_([setting, old = setting->Get()] { setting->Set(old); })
    {
        setting->Set(value);
    }
    ScopedSetting(Config::CfgBool* setting, bool value)
        : restore_([setting, old = setting->Get()] { setting->Set(old); })
    {
        setting->Set(value);
    }
    ScopedSetting(Config::String* setting, const std::wstring& value)
        : restore_([setting, old = setting->GetValue()] { setting->Set(old.c_str()); })
    {
        setting->Set(value.c_str());
    }
    ~ScopedSetting() { restore_(); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    std::function<void()> restore_;
};

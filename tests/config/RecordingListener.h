#pragma once
// A listener that records every notice it hears, in order, as "<kind> <name>" lines; the
// names come from a map the test fills in (unknown variables show as "?").
#include "config/Config.h"

#include <map>
#include <string>
#include <vector>

class RecordingListener : public Config::IConfVarListener {
public:
    explicit RecordingListener(std::map<const Config::IVar*, std::string>* names = nullptr,
                               std::vector<std::string>* log = nullptr)
        : names_(names),
          log_(log ? log : &ownLog_)
    {
    }

    void OnValueChanged(Config::IVar* var) override { Record("value", var); }
    void OnAttributesChanged(Config::IVar* var) override { Record("attributes", var); }
    void OnVarDestroyed(Config::IVar* var) override { Record("destroyed", var); }

    const std::vector<std::string>& Log() const { return *log_; }
    void Clear() { log_->clear(); }
    std::string prefix;

private:
    void Record(const char* kind, const Config::IVar* var)
    {
        std::string name = "?";
        if (names_ && names_->count(var)) name = names_->at(var);
        log_->push_back(prefix + kind + " " + name);
    }

    std::map<const Config::IVar*, std::string>* names_;
    std::vector<std::string> ownLog_;
    std::vector<std::string>* log_;
};

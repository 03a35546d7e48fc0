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
        : m_names(names), m_log(log ? log : &m_ownLog)
    {
    }

    void OnValueChanged(Config::IVar* var) override { Record("value", var); }
    void OnAttributesChanged(Config::IVar* var) override { Record("attributes", var); }
    void OnVarDestroyed(Config::IVar* var) override { Record("destroyed", var); }

    const std::vector<std::string>& Log() const { return *m_log; }
    void Clear() { m_log->clear(); }
    std::string prefix;

private:
    void Record(const char* kind, const Config::IVar* var)
    {
        std::string name = "?";
        if (m_names && m_names->count(var)) name = m_names->at(var);
        m_log->push_back(prefix + kind + " " + name);
    }

    std::map<const Config::IVar*, std::string>* m_names;
    std::vector<std::string> m_ownLog;
    std::vector<std::string>* m_log;
};

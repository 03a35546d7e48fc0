#pragma once
// Stand-in for the usage-statistics client until it is part of the tree.
#include <string>

class UsageStatsGA {
public:
    void SetBundle(bool) {}
    void Close() {}
};

inline void UsageStatsThreadMain(UsageStatsGA&, std::string) {}

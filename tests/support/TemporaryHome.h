#pragma once
// Points HOME into a temporary folder before any test of the binary runs: the per-user data
// folder is cached on first use, and tests must not write into the real one.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

class TemporaryHome : public testing::Environment {
public:
    void SetUp() override
    {
        home_ = std::make_unique<TempDir>();
        setenv("HOME", home_->Path().c_str(), 1);
    }
    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TempDir> home_;
};

inline testing::Environment* const kTemporaryHome =
    testing::AddGlobalTestEnvironment(new TemporaryHome);

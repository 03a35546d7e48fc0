#pragma once
// Puts tests/support first on PATH for the whole test binary, so that the fake adb (and the fake
// xdg-open) answer wherever a test builds something that looks for adb on PATH (the process-wide
// Android device manager polls it), never the host's adb. The fake adb logs into a temporary
// folder of its own.
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class FakeAdbOnPath : public testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<TempDir>();
        const char* path = std::getenv("PATH");
        const std::string rest = path ? path : "/usr/bin:/bin";
        setenv("PATH", (std::string(VEXA_SOURCE_DIR "/tests/support:") + rest).c_str(), 1);
        setenv("FAKE_ADB_LOG", folder_->File("adb.jsonl").c_str(), 1);
        setenv("FAKE_ADB_STATE", folder_->File("adb.state").c_str(), 1);
        setenv("FAKE_XDG_OPEN_LOG", folder_->File("xdg-open.jsonl").c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<TempDir> folder_;
};

inline testing::Environment* const kFakeAdbOnPath =
    testing::AddGlobalTestEnvironment(new FakeAdbOnPath);

#pragma once
// Redirects file descriptor 1 (or the one given, such as STDERR_FILENO) into a temporary
// file while it lives; Text() gives what was written so far.
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

class StdoutCapture {
public:
    explicit StdoutCapture(int target = STDOUT_FILENO) : file_(dir_.File("stdout")), target_(target)
    {
        std::fflush(nullptr);
        saved_ = dup(target_);
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (saved_ < 0 || fd < 0 || dup2(fd, target_) < 0)
            throw std::runtime_error("cannot redirect standard output");
        close(fd);
    }
    ~StdoutCapture()
    {
        std::fflush(nullptr);
        dup2(saved_, target_);
        close(saved_);
        std::clearerr(stdout);
        std::clearerr(stderr);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text() const
    {
        std::fflush(nullptr);
        return ReadFileBytes(file_);
    }

private:
    TempDir dir_;
    std::string file_;
    int target_;
    int saved_ = -1;
};

#pragma once
// Redirects file descriptor 1 into a temporary file while it lives; Text() gives what was
// written so far.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/support/TempDir.h"

class StdoutCapture {
public:
    StdoutCapture() : file_(dir_.File("stdout"))
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (saved_ < 0 || fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
            throw std::runtime_error("cannot redirect standard output");
        close(fd);
    }
    ~StdoutCapture()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        std::clearerr(stdout);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text() const
    {
        std::fflush(stdout);
        return ReadFileBytes(file_);
    }

private:
    TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

#pragma once
// A file size limit stands in for a full disk for one scope: the write that crosses it goes in
// part and the next one fails with EFBIG, as on a disk that fills up. SIGXFSZ is ignored
// meanwhile, since its default action would end the test binary.
#include <csignal>
#include <sys/resource.h>

namespace test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previousHandler_);
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limit{bytes, previous_.rlim_max};
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        sigaction(SIGXFSZ, &previousHandler_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit was set (it cannot pass the hard limit).
    bool Ok() const { return ok_; }

private:
    struct sigaction previousHandler_ {};
    rlimit previous_{};
    bool ok_ = false;
};

}  // namespace test

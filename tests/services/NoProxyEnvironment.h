#pragma once
// Web requests of a test take no proxy from this machine's environment, and loopback never
// goes through one, unless the test sets its own.
#include "tests/support/ScopedEnv.h"

struct NoProxyEnvironment {
    ScopedEnv httpsProxy{"https_proxy", nullptr};
    ScopedEnv httpsProxyUpper{"HTTPS_PROXY", nullptr};
    ScopedEnv httpProxy{"http_proxy", nullptr};
    ScopedEnv httpProxyUpper{"HTTP_PROXY", nullptr};
    ScopedEnv allProxy{"all_proxy", nullptr};
    ScopedEnv allProxyUpper{"ALL_PROXY", nullptr};
    ScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
    ScopedEnv noProxyUpper{"NO_PROXY", nullptr};
};

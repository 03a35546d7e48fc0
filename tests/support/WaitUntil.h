#pragma once
// The one bounded wait of the tests: a condition checked again after each pause, never for
// longer than a limit.
#include <chrono>
#include <functional>
#include <thread>

namespace test {

// Checks done() until it holds, pausing and then running step() (when given) between checks;
// false once limit has passed without it.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      const std::function<void()>& step = nullptr,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pause);
        if (step) step();
    }
    return true;
}

}  // namespace test

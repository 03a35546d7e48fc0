#pragma once
// A map of named shared objects per thread, freed when its thread ends.
#include <map>
#include <memory>
#include <string>

namespace OS_UTILS {

using ThreadLocalMap = std::map<std::string, std::shared_ptr<void>>;

// The calling thread's map; created when missing and create is set, else null when missing.
// Throws std::runtime_error("TLS_OUT_OF_INDEXES") when no thread-specific key can be made.
ThreadLocalMap* GetThreadLocalMap(bool create);

}  // namespace OS_UTILS

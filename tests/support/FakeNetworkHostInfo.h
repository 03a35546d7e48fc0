#pragma once
// The machine's addresses and their reverse names as a test gives them, for the
// internal-network test; counts the reverse lookups.
#include "services/HostInfo.h"

#include <map>
#include <string>
#include <vector>

namespace test {

class FakeNetworkHostInfo final : public INetworkHostInfo {
public:
    explicit FakeNetworkHostInfo(std::vector<std::string> addresses,
                                 std::map<std::string, std::string> names = {})
        : addresses_(std::move(addresses)),
          names_(std::move(names))
    {
    }
    // The name given for the address; empty (a failed lookup) otherwise.
    std::string GetHostName(const std::string& address) const override
    {
        ++lookups_;
        const auto name = names_.find(address);
        return name == names_.end() ? std::string() : name->second;
    }
    std::vector<std::string> GetLocalAddresses() const override { return addresses_; }
    int Lookups() const { return lookups_; }

private:
    std::vector<std::string> addresses_;
    std::map<std::string, std::string> names_;
    mutable int lookups_ = 0;
};

}  // namespace test

#pragma once
// The product's built-in version, which the settings may override, and no graphics devices.
#include "services/IHostInfo.h"

#include <mutex>
#include <vector>

// The default of g_hostInfoFactory.
std::unique_ptr<IHostInfo> CreateDefaultHostInfo();

class DefaultHostInfo final : public IHostInfo {
public:
    static constexpr VersionTriple kBuiltInVersion{20, 1, 1582212073};
    static constexpr int32_t kOsTypeLinux = 1;

    bool IsReleaseBuild() const override;
    int32_t GetMajorVersion() const override { return GetVersion().major; }
    int32_t GetMinorVersion() const override { return GetVersion().minor; }
    int32_t GetBuildNumber() const override { return GetVersion().build; }
    int32_t GetOsType() const override { return kOsTypeLinux; }
    void SetVersion(bool release, int32_t major, int32_t minor, int32_t build) override;
    void ResetVersion() override;
    const char* GetText() const override { return text_.c_str(); }
    uint64_t GetDeviceIds(int32_t index) const override;
    VersionTriple GetVersion() const override;
    const std::string& GetDeviceDriverVersion(int32_t index) const override;
    int32_t GetDeviceCount() const override { return int32_t(devices_.size()); }

private:
    // The application writes the version on the main thread while an update check may read
    // it on the update thread.
    mutable std::mutex lock_;
    bool release_ = true;
    VersionTriple version_ = kBuiltInVersion;
    const std::string text_{};
    const std::vector<GraphicsDeviceInfo> devices_{};
};

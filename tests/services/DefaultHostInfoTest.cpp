/*
 * Checks that DefaultHostInfo reports a built-in release version until SetVersion overrides it,
 * and that ResetVersion restores it. It also checks that the empty device list answers every index
 * with zero ids and an empty driver version.
 */
#include "services/DefaultHostInfo.h"

#include <gtest/gtest.h>

namespace {

// Checks each accessor on its own and the combined triple, which CompareVersionTriples must rate
// equal (0).
void ExpectVersion(const IHostInfo& info, bool release, VersionTriple version)
{
    EXPECT_EQ(info.IsReleaseBuild(), release);
    EXPECT_EQ(info.GetMajorVersion(), version.major);
    EXPECT_EQ(info.GetMinorVersion(), version.minor);
    EXPECT_EQ(info.GetBuildNumber(), version.build);
    EXPECT_EQ(CompareVersionTriples(info.GetVersion(), version), 0);
}

}  // namespace

TEST(DefaultHostInfoTest, NewObjectDescribesTheBuiltInRelease)
{
    const std::unique_ptr<IHostInfo> info = MakeHostInfo();
    ExpectVersion(*info, true, {20, 1, 1582212073});
    EXPECT_EQ(info->GetOsType(), 1);
    EXPECT_STREQ(info->GetText(), "");
    EXPECT_EQ(info->GetDeviceCount(), 0);
}

TEST(DefaultHostInfoTest, SetVersionOverridesUntilReset)
{
    DefaultHostInfo info;
    info.SetVersion(false, 19, 4, 5);
    ExpectVersion(info, false, {19, 4, 5});
    // Negative and maximum 32-bit values come back unchanged.
    info.SetVersion(true, -1, 0, 2147483647);  // stored unchanged, no range applies
    ExpectVersion(info, true, {-1, 0, 2147483647});
    info.ResetVersion();
    ExpectVersion(info, true, {20, 1, 1582212073});
}

TEST(DefaultHostInfoTest, DeviceIndexOutsideTheEmptyListGivesNothing)
{
    DefaultHostInfo info;
    for (int32_t index : {-1, 0, 1}) {
        EXPECT_EQ(info.GetDeviceIds(index), 0u);
        EXPECT_EQ(info.GetDeviceDriverVersion(index), "");
    }
    // DeviceKey puts its first argument in the high 32 bits and its second in the low 32 bits.
    EXPECT_EQ(DeviceKey(0x1234, 0x10de), 0x00001234000010deu);
}

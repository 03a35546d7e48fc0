#include "app/DeviceRows.h"

#include "tests/support/FakeAndroid.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceRowsTest, OneRowPerDeviceInEnumerationOrder)
{
    test::CallLog log;
    auto manager = std::make_shared<test::FakeDeviceManager>(log);
    // A manager with no devices yields an empty list.
    EXPECT_TRUE(ListDeviceRows(*manager).empty());

    manager->AddDevice("emulator-5554");
    manager->AddDevice("192.168.1.20:5555");
    manager->AddDevice("caf\xe9");
    const std::vector<DeviceRow> rows = ListDeviceRows(*manager);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].serial, L"emulator-5554");
    EXPECT_EQ(rows[0].address.scheme, L"android");
    EXPECT_EQ(rows[0].address.host, L"emulator-5554");
    EXPECT_EQ(rows[0].address.text, L"android://emulator-5554");
    EXPECT_EQ(rows[1].address.host, L"192.168.1.20:5555");
    // Widened byte by byte.
    EXPECT_EQ(rows[2].serial, L"caf\u00e9");
}

}  // namespace

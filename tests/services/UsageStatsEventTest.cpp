/*
 * Tests UsageStatsGA::Event, which keeps parameters, dimensions and feedback dimensions in maps
 * keyed by enum types, and BuildHit, which turns an event into a form-encoded query string. A
 * FixedUsageClock pins the time, so the final "z" value in each expected hit is constant. The
 * cases cover key names, encoding, order in the hit, parsing of graphics API names, dimensions
 * derived from a SystemDescription, change flags and the splitting of long feedback text. The
 * splitting keeps each hit shorter than kMaxHitLength.
 */
#include "services/SystemDescription.h"
#include "services/UsageStatsGA.h"
#include "tests/support/FixedUsageClock.h"

#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Event = UsageStatsGA::Event;

// The map with its types as plain numbers, for comparisons with literal tables.
template <typename Type>
std::map<int, std::string> Numbered(const std::map<Type, std::string>& values)
{
    // Range construction converts each enum key to int, and the new map orders entries by those
    // numbers.
    return std::map<int, std::string>(values.begin(), values.end());
}

TEST(UsageStatsEventTest, ANewEventAnonymisesTheSenderOnly)
{
    test::FixedUsageClock clock;
    const Event event(UsageStatsGA::kSessionStartEvent);
    // A new event holds only parameter 14, which BuildHit writes as "aip=1". The leading "v=1" and
    // the trailing time come from BuildHit itself.
    EXPECT_EQ(Numbered(event.parameters), (std::map<int, std::string>{{14, "1"}}));
    EXPECT_TRUE(event.dimensions.empty());
    EXPECT_TRUE(event.feedbackDimensions.empty());
    EXPECT_EQ(UsageStatsGA::BuildHit(event), "v=1&aip=1&z=2020-02-20%2014:07:53");
}

TEST(UsageStatsEventTest, FormatUtcTime)
{
    test::FixedUsageClock clock;
    // The time has a space between date and time, which becomes %20 in every hit.
    EXPECT_EQ(FormatUtcTime(), "2020-02-20 14:07:53");
}

TEST(UsageStatsEventTest, KeysOfParametersAndDimensions)
{
    using P = UsageStatsGA::ParameterType;
    using D = UsageStatsGA::DimensionType;
    using F = UsageStatsGA::FeedbackDimensionType;
    // Type 1 gets "v=" with no leading '&' because it opens the hit; the other parameters get
    // "&key=". A type without a key gives "" whatever its value. An empty parameter still writes
    // its key, while an empty dimension or feedback dimension writes nothing. Feedback types map
    // to cd1 to cd20 only, so 0 and 21 give nothing.
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"protocol version", UsageStatsGA::ParameterKey(P(1), "1"), "v=1"},
        {"tracking id", UsageStatsGA::ParameterKey(P(2), "t"), "&tid=t"},
        {"parameter without key", UsageStatsGA::ParameterKey(P(3), "exe"), ""},
        {"parameter 5 has none", UsageStatsGA::ParameterKey(P(5), "x"), ""},
        {"empty parameter keeps its key", UsageStatsGA::ParameterKey(P(11), ""), "&el="},
        {"cache buster", UsageStatsGA::ParameterKey(P(18), "1"), "&z=1"},
        {"language has none", UsageStatsGA::ParameterKey(P(15), "en_US"), ""},
        {"dimension 1", UsageStatsGA::DimensionKey(D(1), "b"), "&cd1=b"},
        {"dimension 42", UsageStatsGA::DimensionKey(D(42), "Linux"), "&cd42=Linux"},
        {"dimension without key", UsageStatsGA::DimensionKey(D(47), "id"), ""},
        {"dimension 2 has none", UsageStatsGA::DimensionKey(D(2), "x"), ""},
        {"empty dimension", UsageStatsGA::DimensionKey(D(6), ""), ""},
        {"feedback 1", UsageStatsGA::FeedbackDimensionKey(F(1), "a"), "&cd1=a"},
        {"feedback 20", UsageStatsGA::FeedbackDimensionKey(F(20), "a"), "&cd20=a"},
        {"feedback 21", UsageStatsGA::FeedbackDimensionKey(F(21), "a"), ""},
        {"feedback 0", UsageStatsGA::FeedbackDimensionKey(F(0), "a"), ""},
        {"empty feedback", UsageStatsGA::FeedbackDimensionKey(F(4), ""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// Spaces become %20, not '+', and '&', '=', '+', '%', '#', control bytes, NUL and DEL are escaped
// in uppercase hex. Bytes of 0x80 and above and "/;:?" pass unchanged. The NUL case needs an
// explicit length so std::string keeps the byte.
TEST(UsageStatsEventTest, HitValuesAreFormEncoded)
{
    test::FixedUsageClock clock;
    struct Case {
        std::string value;
        const char* expected;
    } cases[] = {
        {"Ubuntu 18.04.4 LTS", "Ubuntu%2018.04.4%20LTS"},
        {"A&B", "A%26B"},
        {"x=y&sc=end", "x%3Dy%26sc%3Dend"},
        {"C++", "C%2B%2B"},
        {"100%", "100%25"},
        {"#1", "%231"},
        {"tab\there\nnext\r", "tab%09here%0Anext%0D"},
        {std::string("nul\0!", 5), "nul%00!"},
        {"del\x7f", "del%7F"},
        {"\xc3\xbc\xc3\xaf/ok;:?", "\xc3\xbc\xc3\xaf/ok;:?"},
    };
    for (const Case& c : cases) {
        Event event(UsageStatsGA::kSessionStartEvent);
        // The OS name dimension appears in the hit as cd6.
        event.SetDimension(UsageStatsGA::kOsNameDimension, c.value);
        EXPECT_EQ(UsageStatsGA::BuildHit(event),
                  std::string("v=1&aip=1&cd6=") + c.expected + "&z=2020-02-20%2014:07:53")
            << c.value;
    }
}

TEST(UsageStatsEventTest, HitOrderIsParametersThenDimensionsThenFeedbackByType)
{
    test::FixedUsageClock clock;
    // Insertion order does not matter: parameters come first, sorted by type (tid 2, sc 12, aip
    // 14), then dimensions, then feedback dimensions. Setting a type again replaces its value.
    Event event(UsageStatsGA::kSessionEndEvent);
    event.SetFeedbackDimension(UsageStatsGA::FeedbackDimensionType(3), "f3");
    event.SetFeedbackDimension(UsageStatsGA::FeedbackDimensionType(1), "f1");
    event.SetDimension(UsageStatsGA::DimensionType(23), "d23");
    event.SetDimension(UsageStatsGA::DimensionType(5), "d5");
    event.SetParameter(UsageStatsGA::ParameterType(12), "p12");
    event.SetParameter(UsageStatsGA::ParameterType(2), "first");
    event.SetParameter(UsageStatsGA::ParameterType(2), "p2");  // replaces
    EXPECT_EQ(UsageStatsGA::BuildHit(event),
              "v=1&tid=p2&sc=p12&aip=1&cd5=d5&cd23=d23&cd1=f1&cd3=f3&z=2020-02-20%2014:07:53");
}

// The first word picks the name, and each API builds its version in its own way: OpenGL prefixes
// "GL " even when nothing follows. Direct3D gives "DX" plus a number, dropping suffixes such as
// "Ex". Vulkan gives "VK", plus a space and the version only when it starts with a digit. Any
// other API keeps the text after its first word unchanged.
TEST(UsageStatsEventTest, GraphicsApiDimensions)
{
    struct Case {
        const char* api;
        const char* name;
        const char* version;
    } cases[] = {
        {"OpenGL 4.5", "OpenGL", "GL 4.5"},
        {"OpenGL", "OpenGL", "GL "},
        {"Direct3D 12", "Direct X", "DX12"},
        {"Direct3D 11.1", "Direct X", "DX11.1"},
        {"Direct3D 9Ex", "Direct X", "DX9"},
        {"Direct3D", "Direct X", "DX"},
        {"Direct3D feature level 0.12", "Direct X", "DX12"},
        {"Vulkan", "Vulkan", "VK"},
        {"Vulkan 1.2.131", "Vulkan", "VK 1.2.131"},
        {"Vulkan v0", "Vulkan", "VK"},
        {"Metal 2", "Metal", "2"},
        {"Software renderer 3", "Software", "renderer 3"},
    };
    for (const Case& c : cases) {
        Event event(UsageStatsGA::kSessionStartEvent);
        event.SetGraphicsApi(c.api);
        EXPECT_EQ(event.dimensions.at(UsageStatsGA::kGraphicsApiDimension), c.name) << c.api;
        EXPECT_EQ(event.dimensions.at(UsageStatsGA::kGraphicsApiVersionDimension), c.version)
            << c.api;
    }
}

TEST(UsageStatsEventTest, SystemDimensions)
{
    struct Case {
        const char* name;
        int32_t family;
        int32_t architecture;
        uint64_t memory;
        // Families 0 to 3 map to fixed names, and any other family falls back to osName.
        // Architectures 1 and 3 give "x64", and the others "x86". Memory is shown in whole MB
        // rounded down, so (3 << 20) + 5 bytes gives "3 MB".
        std::map<int, std::string> expected;
    } cases[] = {
        {"linux", 1, 1, (3u << 20) + 5, {{41, "linux"}, {42, "Debian"}, {43, "x64"}, {44, "3 MB"}}},
        {"windows", 0, 3, 0, {{41, "win"}, {42, "Debian"}, {43, "x64"}, {44, "0 MB"}}},
        {"macOS", 2, 4, 1u << 20, {{41, "macOS"}, {42, "Debian"}, {43, "x86"}, {44, "1 MB"}}},
        {"android", 3, 0, 0, {{41, "Android"}, {42, "Debian"}, {43, "x86"}, {44, "0 MB"}}},
        {"unknown family", 7, 2, 0, {{41, "Debian"}, {42, "Debian"}, {43, "x86"}, {44, "0 MB"}}},
    };
    for (const Case& c : cases) {
        SystemDescription description(false, "");
        description.osFamily = c.family;
        description.osName = "Debian";
        description.architecture = c.architecture;
        description.memorySize = c.memory;
        Event event(UsageStatsGA::kSessionStartEvent);
        event.SetSystemDimensions(description);
        EXPECT_EQ(Numbered(event.dimensions), c.expected) << c.name;
    }
}

TEST(UsageStatsEventTest, DeviceDimensionsOfTheFirstReportableDevice)
{
    struct Case {
        const char* name;
        const char* vendor;  // null: dimension 37 not set
        const char* model;   // null: dimension 38 not set
    } cases[] = {
        {"NVIDIA GeForce GTX 1050 Ti", "NVIDIA", "GeForce GTX 1050 Ti"},
        {"Intel(R) UHD Graphics 630 (Coffeelake 3x8 GT2)", "Intel", "UHD Graphics 630 "},
        {"AMD Radeon (TM) RX 480 (POLARIS10, DRM 3.35.0) OpenGL Engine", "AMD", "Radeon RX 480 "},
        {"Mesa llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa", "llvmpipe "},
        {"Vendor A (nested (group) here) B", "Vendor", "A B"},
        {"Vendor Unclosed (group", "Vendor", "Unclosed (group"},
        {"Vendor OpenGL", "Vendor", ""},
        {"Single", "Single", nullptr},
        {"Brand(R)Graphics Model", "Brand", "Model"},
    };
    // A non-reportable device comes first, so the dimensions must come from the second one, the
    // first marked reportable. The vendor is the first word. The model is the rest with
    // parenthesised groups, nested ones included, removed, which can leave a trailing blank, and
    // an unclosed group is kept. A one-word name sets no model dimension.
    for (const Case& c : cases) {
        SystemDescription description(false, "");
        GraphicsDeviceInfo hidden;
        hidden.name = "Hidden Device";
        description.graphicsDevices.push_back(hidden);
        GraphicsDeviceInfo device;
        device.name = c.name;
        device.driverVersion = "31.0.15.1694";
        device.driverDetail = "detail";
        device.reportable = 1;
        description.graphicsDevices.push_back(device);
        Event event(UsageStatsGA::kSessionStartEvent);
        event.SetSystemDimensions(description);
        const auto& dimensions = event.dimensions;
        EXPECT_EQ(dimensions.at(UsageStatsGA::kGpuVendorDimension), c.vendor) << c.name;
        if (c.model)
            EXPECT_EQ(dimensions.at(UsageStatsGA::kGpuModelDimension), c.model) << c.name;
        else
            EXPECT_EQ(dimensions.count(UsageStatsGA::kGpuModelDimension), 0u) << c.name;
        // Driver version and detail are copied unchanged from the chosen device.
        EXPECT_EQ(dimensions.at(UsageStatsGA::kDriverVersionDimension), "31.0.15.1694");
        EXPECT_EQ(dimensions.at(UsageStatsGA::kDriverDetailDimension), "detail");
    }

    SystemDescription none(false, "");
    // Default-constructed devices are not reportable, so no GPU dimension is set.
    none.graphicsDevices.resize(2);  // none reportable
    Event event(UsageStatsGA::kSessionStartEvent);
    event.SetSystemDimensions(none);
    EXPECT_EQ(event.dimensions.count(UsageStatsGA::kGpuVendorDimension), 0u);
}

TEST(UsageStatsEventTest, ChangeDimensions)
{
    Event event(UsageStatsGA::kSessionStartEvent);
    event.SetDimension(UsageStatsGA::kGpuVendorDimension, "NVIDIA");
    event.SetDimension(UsageStatsGA::kPreviousVendorDimension, "NVIDIA");
    event.SetDimension(UsageStatsGA::kGpuModelDimension, "GTX 1050");
    event.SetDimension(UsageStatsGA::kPreviousModelDimension, "GTX 960");
    event.SetDimension(UsageStatsGA::kDriverVersionDimension, "1.2");
    // Each current and previous pair is looked up with at(), so a missing previous driver throws
    // std::out_of_range, and the throw leaves no change dimension behind.
    EXPECT_THROW(event.SetChangeDimensions(), std::out_of_range);
    EXPECT_EQ(event.dimensions.count(UsageStatsGA::kVendorChangedDimension), 0u);

    event.SetDimension(UsageStatsGA::kPreviousDriverDimension, "1.2");
    // Each flag is "yes" when the two strings differ and "no" when they are equal.
    event.SetChangeDimensions();
    EXPECT_EQ(event.dimensions.at(UsageStatsGA::kVendorChangedDimension), "no");
    EXPECT_EQ(event.dimensions.at(UsageStatsGA::kModelChangedDimension), "yes");
    EXPECT_EQ(event.dimensions.at(UsageStatsGA::kDriverChangedDimension), "no");
}

// ---- Splitting of feedback texts

std::vector<std::string> Repeated(size_t count, const std::string& element)
{
    // A list of count copies of element, used to build feedback lists of exact length.
    return std::vector<std::string>(count, element);
}

TEST(UsageStatsEventTest, FeedbackTextIsSpreadOverDimensionsWithinTheLimits)
{
    test::FixedUsageClock clock;
    // The bare event's hit "v=1&aip=1&z=2020-02-20%2014:07:53" is 33 bytes; each blank
    // dimension "&cdN=%20" adds 8.
    using Values = std::map<int, std::string>;
    const std::string x1000(1000, 'x');
    const std::string y1000(1000, 'y');
    // The call fills feedback dimensions 4, 5 and 6 and puts " " in any it cannot fill. Each holds
    // at most 150 list elements, with the label counted by its characters: "End:" leaves room for
    // 146. An element that would push the hit past the limit stops the split, so after x1000 the
    // y1000 element is not taken, and an oversized first element leaves all three blank with
    // position 0.
    struct Case {
        const char* name;
        std::vector<std::string> list;
        size_t start;
        const char* label;
        Values expected;
        size_t end;
    } cases[] = {
        {"short list", {"ab", "cd"}, 0, "", {{4, "abcd"}, {5, " "}, {6, " "}}, 2},
        {"label first", {"ab", "cd"}, 0, "001:", {{4, "001:abcd"}, {5, " "}, {6, " "}}, 2},
        {"from a position", {"ab", "cd", "ef"}, 1, "", {{4, "cdef"}, {5, " "}, {6, " "}}, 3},
        {"at most 150 units",
         Repeated(200, "x"),
         0,
         "",
         {{4, std::string(150, 'x')}, {5, std::string(50, 'x')}, {6, " "}},
         200},
        {"the label counts its characters",
         Repeated(200, "x"),
         0,
         "End:",
         {{4, "End:" + std::string(146, 'x')}, {5, std::string(54, 'x')}, {6, " "}},
         200},
        {"three full dimensions",
         Repeated(500, "x"),
         0,
         "",
         {{4, std::string(150, 'x')}, {5, std::string(150, 'x')}, {6, std::string(150, 'x')}},
         450},
        {"the next element would pass the length",
         {x1000, y1000, "z"},
         0,
         "",
         {{4, x1000}, {5, " "}, {6, " "}},
         1},
        {"too long from the start",
         {std::string(2100, 'x'), "a"},
         0,
         "",
         {{4, " "}, {5, " "}, {6, " "}},
         0},
        {"empty list", {}, 0, "End:", {{4, " "}, {5, " "}, {6, " "}}, 0},
    };
    for (const Case& c : cases) {
        Event event(UsageStatsGA::kSessionStartEvent);
        size_t position = c.start;
        // The position is updated to just past the last element placed, for example 450 of 500, so
        // a later call can continue from there.
        event.AddFeedbackText(3, UsageStatsGA::kFeedbackText, c.list, position, c.label);
        EXPECT_EQ(Numbered(event.feedbackDimensions), c.expected) << c.name;
        EXPECT_EQ(position, c.end) << c.name;
        // Every case must stay below kMaxHitLength, whatever was placed.
        EXPECT_LT(UsageStatsGA::BuildHit(event).size(), UsageStatsGA::kMaxHitLength) << c.name;
    }
}

TEST(UsageStatsEventTest, FeedbackPartLabels)
{
    // The label is the part number padded to three digits with a colon, and 1000 keeps all four
    // digits. Zero or a negative part gives "End:".
    struct Case {
        int part;
        const char* expected;
    } cases[] = {
        {1, "001:b1b2"}, {12, "012:b1b2"}, {1000, "1000:b1b2"}, {0, "End:b1b2"}, {-1, "End:b1b2"}};
    for (const Case& c : cases) {
        Event event(UsageStatsGA::kSessionEndEvent);
        event.AddFeedbackPart(c.part, {"b1", "b2"});
        EXPECT_EQ(event.feedbackDimensions.at(UsageStatsGA::kFeedbackPart), c.expected) << c.part;
        // Feedback dimension 3 is set to " ", while the label and elements go into kFeedbackPart.
        EXPECT_EQ(event.feedbackDimensions.at(UsageStatsGA::FeedbackDimensionType(3)), " ");
    }
}

}  // namespace

/*
 * Feeds small XML documents to the update reader and checks what it keeps. The reader takes the
 * latest_version element's major, minor, build and location, and checks the location is a plain
 * web address. Given device keys and an OS name, it goes on to dev_driver_map elements and records
 * the latest driver and its address for each matching device. Without keys it finishes after the
 * version; with them it finishes once every key is matched or a malformed map is met.
 */
#include "services/VexaUpdateXML.h"

#include "services/IHostInfo.h"

#include <gtest/gtest.h>

namespace {

// Each accepted case expects this location back.
const std::string kLocation = "https://update.vexa.invalid/download";

std::string LatestVersion(const std::string& attributes,
                          const std::string& element = "latest_version")
{
    // A self-closing element, e.g. LatestVersion("a=\"1\"") gives <latest_version a="1"/>.
    return "<" + element + " " + attributes + "/>";
}

std::string Version(const char* major, const char* minor, const char* build,
                    const std::string& location = kLocation)
{
    // Attributes in the order major, minor, build, location.
    return LatestVersion(std::string("major=\"") + major + "\" minor=\"" + minor + "\" build=\"" +
                         build + "\" location=\"" + location + "\"");
}

}  // namespace

TEST(VexaUpdateXMLTest, LatestVersionWithoutDriverCheck)
{
    struct Case {
        const char* name;
        std::string document;
        bool parsed;
        const char* text;
        VersionTriple version;
    } const cases[] = {
        {"plain", "<update>" + Version("20", "2", "7") + "</update>", true, "20.2.7", {20, 2, 7}},
        {"fifth attribute ignored",
         LatestVersion("channel=\"beta\" major=\"20\" minor=\"2\" build=\"7\" location=\"" +
                       kLocation + "\""),
         true,
         "20.2.7",
         {20, 2, 7}},
        {"element name found by substring",
         LatestVersion("major=\"20\" minor=\"2\" build=\"7\" location=\"" + kLocation + "\"",
                       "product_latest_version_info"),
         true,
         "20.2.7",
         {20, 2, 7}},
        {"only the first latest_version counts",
         "<u>" + Version("20", "2", "7") + Version("30", "0", "0") + "</u>",
         true,
         "20.2.7",
         {20, 2, 7}},
        {"numbers read from leading blanks and digits",
         Version(" 21x", "abc", "3"),
         true,
         " 21x.abc.3",
         {21, 0, 3}},
        {"three attributes", LatestVersion("major=\"20\" minor=\"2\" build=\"7\""), false, "", {}},
        {"four attributes without location",
         LatestVersion("major=\"20\" minor=\"2\" build=\"7\" other=\"x\""),
         false,
         "",
         {}},
        {"empty attribute value", Version("20", "", "7"), false, "", {}},
        {"no latest_version", "<update><other/></update>", false, "", {}},
        {"empty body", "", false, "", {}},
        {"not well-formed", "<update>" + Version("20", "2", "7"), false, "20.2.7", {20, 2, 7}},
        {"nested in other elements",
         "<a><b><latest_version major=\"1\" minor=\"2\" build=\"3\" location=\"" + kLocation +
             "\"></latest_version></b></a>",
         true,
         "1.2.3",
         {1, 2, 3}},
    };
    // The cases show all four attributes are needed, found among extra ones. The element name is
    // matched as a substring, and only the first element counts. Numbers read from leading blanks
    // and digits, so " 21x" gives 21 and "abc" gives 0, while the text keeps them verbatim. A
    // document cut off after the element still fills the values though Parse returns false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No device keys and an empty OS name: only the version is read.
        VexaUpdateXML reader({}, "");
        EXPECT_EQ(reader.Parse(c.document), c.parsed);
        EXPECT_EQ(reader.GetLatestVersionText(), c.text);
        // The location is expected exactly when a version text is, including the cut-off document.
        EXPECT_EQ(reader.GetLocation(), c.text[0] ? kLocation : "");
        EXPECT_EQ(reader.GetLatestVersion().major, c.version.major);
        EXPECT_EQ(reader.GetLatestVersion().minor, c.version.minor);
        EXPECT_EQ(reader.GetLatestVersion().build, c.version.build);
    }
}

TEST(VexaUpdateXMLTest, LocationMustBeAPlainWebAddress)
{
    struct Case {
        const char* location;
        bool accepted;
    } const cases[] = {
        {"https://update.vexa.invalid/get?v=20.2", true},
        {"http://update.vexa.invalid", true},
        {"HTTPS://UPDATE.VEXA.INVALID/", true},
        {"https://update.vexa.invalid/a;b$(c)`d`", true},  // opened from an argument vector
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://update.vexa.invalid/", false},
        {"update.vexa.invalid/get", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://update.vexa.invalid/a b", false},
        {"https://update.vexa.invalid/\ta", false},
        {"https://update.vexa.invalid/\x7f", false},
        {"https://update.vexa.invalid/\xc3\xa9", false},
        {" https://update.vexa.invalid/", false},
        {"-https://update.vexa.invalid/", false},
    };
    // Only http or https in any letter case, then a non-empty host, is accepted; spaces, tabs,
    // DEL, non-ASCII bytes and anything before the scheme are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(IsWebAddress(c.location), c.accepted);
    }
    // Through the reader: a character reference is how a control character reaches it.
    for (const char* location : {"https://u.invalid/&#9;x", "javascript:alert(1)", "&#10;"}) {
        SCOPED_TRACE(location);
        VexaUpdateXML reader({}, "");
        // The character reference decodes to a control character, so the location fails the check
        // and Parse fails as a whole.
        EXPECT_FALSE(reader.Parse(Version("20", "2", "7", location)));
        EXPECT_EQ(reader.GetLocation(), "");
        // A refused location still finishes the reader and leaves the location empty.
        EXPECT_TRUE(reader.IsFinished());
    }
}

TEST(VexaUpdateXMLTest, WithoutDriverCheckEverythingAfterTheVersionIsIgnored)
{
    VexaUpdateXML reader({}, "");
    // Not finished until a version has been read.
    EXPECT_FALSE(reader.IsFinished());
    ASSERT_TRUE(reader.Parse("<u>" + Version("20", "2", "7") +
                             "<dev_driver_map latest_driver=\"1.0.0.0\" url=\"u\" "
                             "vendor_id=\"10de\" os_type=\"\"/></u>"));
    EXPECT_TRUE(reader.IsFinished());
    // With no keys the map after the version is never read, so even a key it lists gets no driver.
    EXPECT_EQ(reader.GetLatestDriver(DeviceKey(0x1234, 0x10de)), "");
}

namespace {

std::string DriverMap(const std::string& attributes, const std::string& content)
{
    // Lets a test give any attributes, including malformed sets.
    return "<dev_driver_map " + attributes + ">" + content + "</dev_driver_map>";
}

std::string Map(const char* os, const char* driver, const char* url, const char* ids)
{
    // Attributes in the order os_type, latest_driver, vendor_id, url, always with vendor 10de.
    return DriverMap(std::string("os_type=\"") + os + "\" latest_driver=\"" + driver +
                         "\" vendor_id=\"10de\" url=\"" + url + "\"",
                     ids);
}

// Both keys use vendor 0x10de, the vendor_id every map carries.
const uint64_t kFirst = DeviceKey(0x1234, 0x10de);
const uint64_t kSecond = DeviceKey(0x5678, 0x10de);

}  // namespace

TEST(VexaUpdateXMLTest, DriverMapsForThisSystemFillTheDeviceEntries)
{
    VexaUpdateXML reader({kFirst, kSecond}, "linux");
    // Only the linux map applies: its device_id text, padded with whitespace and prefixed 0x,
    // still matches 1234, while the windows map's matching id is ignored.
    ASSERT_TRUE(reader.Parse(
        "<u>" + Version("20", "2", "0") +
        Map("windows", "1.0.0.0", "https://w.invalid/", "<device_id>1234</device_id>") +
        Map("linux", "10.18.14.5074", "https://l.invalid/",
            "<device_id>\n  0x1234\n</device_id><device_id>9999</device_id>") +
        "</u>"));
    // A device id listed in a map but absent from the reader's keys gets no entry.
    const uint64_t kUnasked = DeviceKey(0x9999, 0x10de);
    struct Case {
        const char* name;
        uint64_t key;
        const char* driver;
        const char* url;
    } const cases[] = {
        {"matched", kFirst, "10.18.14.5074", "https://l.invalid/"},
        {"not matched", kSecond, "", ""},
        {"no key asked for it", kUnasked, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.GetLatestDriver(c.key), c.driver);
        EXPECT_EQ(reader.GetDriverUrl(c.key), c.url);
        // The copy holds the same driver text as GetLatestDriver.
        EXPECT_EQ(reader.GetLatestDriverCopy(c.key), c.driver);
    }
    // kSecond is still unmatched, so the reader has not finished.
    EXPECT_FALSE(reader.IsFinished());
}

TEST(VexaUpdateXMLTest, ReadingEndsOnceEveryDeviceIsMatched)
{
    VexaUpdateXML reader({kFirst, kSecond}, "linux");
    // The last map would change kSecond but comes after every key is matched, so reading has
    // already stopped.
    ASSERT_TRUE(reader.Parse(
        "<u>" + Version("20", "2", "0") +
        Map("linux", "1.0.0.1", "https://a.invalid/", "<device_id>1234</device_id>") +
        DriverMap("latest_driver=\"1.0.0.2\" vendor_id=\"10de\" url=\"https://b.invalid/\" x=\"\"",
                  "<device_id>5678</device_id><device_id>1234</device_id>") +
        Map("linux", "9.9.9.9", "https://late.invalid/", "<device_id>5678</device_id>") + "</u>"));
    EXPECT_EQ(reader.GetLatestDriver(kFirst), "1.0.0.1");   // matched once only
    EXPECT_EQ(reader.GetLatestDriver(kSecond), "1.0.0.2");  // a map without os_type applies
    EXPECT_EQ(reader.GetDriverUrl(kSecond), "https://b.invalid/");
    // Each entry's last text is the latest driver of its own map, not of the last one read.
    EXPECT_EQ(reader.GetLatestDriverCopy(kFirst), "1.0.0.1");
    EXPECT_EQ(reader.GetLatestDriverCopy(kSecond), "1.0.0.2");
    EXPECT_TRUE(reader.IsFinished());
}

TEST(VexaUpdateXMLTest, BadDriverMapStopsReadingButKeepsTheVersion)
{
    struct Case {
        const char* name;
        std::string map;
    } const cases[] = {
        {"empty os_type", Map("", "1.0.0.0", "https://a.invalid/", "<device_id>1234</device_id>")},
        {"no url",
         DriverMap("os_type=\"linux\" latest_driver=\"1.0.0.0\" vendor_id=\"10de\" x=\"1\"",
                   "<device_id>1234</device_id>")},
        {"three attributes", DriverMap("os_type=\"linux\" latest_driver=\"1.0.0.0\" url=\"u\"",
                                       "<device_id>1234</device_id>")},
    };
    // Each bad map ends reading there: Parse still succeeds with the version kept, and the valid
    // map after it is never applied.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VexaUpdateXML reader({kFirst}, "linux");
        EXPECT_TRUE(reader.Parse(
            "<u>" + Version("20", "2", "0") + c.map +
            Map("linux", "2.0.0.0", "https://b.invalid/", "<device_id>1234</device_id>") + "</u>"));
        EXPECT_EQ(reader.GetLatestVersionText(), "20.2.0");
        EXPECT_EQ(reader.GetLatestDriver(kFirst), "");
        EXPECT_TRUE(reader.IsFinished());
    }
}

#include "app/AppOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(AppOptions, KeysAndValuesFollowTheFirstDashAndTheColonAfterIt)
{
    struct Case {
        const wchar_t* argument;
        const wchar_t* key;  // null: no option
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"-connect:tcp://host:27072", L"connect", L"tcp://host:27072"},  // only one colon splits
        {L"-perf", L"perf", L""},
        {L"-:x", L":x", L""},  // a colon right after the dash belongs to the key
        {L"-a:", L"a", L""},
        {L"x-y", L"y", L""},  // the dash need not come first
        {L"abc", nullptr, nullptr},
        {L"/opt/vexa/bin/vexa-orvella", L"orvella", L""},  // the program's own path is scanned too
        {L"-subscribe:a+b;c", L"subscribe", L"a+b;c"},
    };
    for (const Case& c : cases) {
        const OptionMap options = ParseOptions({c.argument});
        if (!c.key) {
            EXPECT_TRUE(options.empty()) << c.argument;
            continue;
        }
        ASSERT_EQ(options.size(), 1u) << c.argument;
        EXPECT_EQ(options.begin()->first, c.key) << c.argument;
        EXPECT_EQ(options.begin()->second, c.value) << c.argument;
    }
}

TEST(AppOptions, LaterKeysReplaceEarlierOnesAndKeysAreCaseSensitive)
{
    const OptionMap options =
        ParseOptions({L"vexa-orvella", L"-connect:a", L"-Connect:b", L"-connect:c"});
    EXPECT_EQ(options, (OptionMap{{L"orvella", L""}, {L"connect", L"c"}, {L"Connect", L"b"}}));
}

TEST(AppOptions, ArgumentsAreWidenedByteByByteAndNarrowedBack)
{
    const char* argv[] = {"-connect:tcp://host", "-x:\xc3\xa9"};
    const std::vector<std::wstring> wide = WidenArguments(2, argv);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], L"-connect:tcp://host");
    // Not decoded as UTF-8: two characters, not U+00E9.
    EXPECT_EQ(wide[1], (std::wstring{L'-', L'x', L':', wchar_t(0xc3), wchar_t(0xa9)}));
    EXPECT_EQ(NarrowArgument(wide[1]), argv[1]) << "back to the bytes given";
}

TEST(AppOptions, SubscribeValuesBecomeCharts)
{
    using Chart = std::vector<std::wstring>;
    struct Case {
        const wchar_t* value;
        std::vector<Chart> charts;
    };
    const Case cases[] = {
        {L"a+b;c", {{L"a", L"b"}, {L"c"}}},
        {L"a;", {{L"a"}, {}}},  // the chart open at the end is kept even when empty
        {L"", {{}}},
        {L"+a++b;;c", {{L"a", L"b"}, {}, {L"c"}}},  // empty URIs are dropped
        {L";", {{}, {}}},
    };
    for (const Case& c : cases) {
        const ChartList charts = ParseSubscribeOption(c.value);
        std::vector<Chart> uris;
        for (const auto& chart : charts) {
            uris.emplace_back();
            for (const auto& [uri, name] : chart) {
                uris.back().push_back(uri);
                EXPECT_TRUE(name.empty()) << c.value;
            }
        }
        EXPECT_EQ(uris, c.charts) << c.value;
    }
}

TEST(AppOptions, WithoutSubscribeTheFirstChartShowsFrameTime)
{
    EXPECT_EQ(DefaultCharts(), (ChartList{{{L"metric.dx.frame_time", L"Frame Time"}}}));
}

TEST(AppOptions, MetricsPastAChartsMostAreToldByChartAndUri)
{
    struct Case {
        const wchar_t* value;
        std::vector<std::wstring> messages;
    };
    const Case cases[] = {
        {L"a+b+c+d;e", {}},  // four fit
        {L"a+b+c+d+e", {L"-subscribe: chart 1 shows at most 4 metrics; left out: e"}},
        {L"a;b+c+d+e+f+g;h", {L"-subscribe: chart 2 shows at most 4 metrics; left out: f, g"}},
        {L"+a++b+c+d+;e", {}},  // empty URIs are no metrics
        {L"a+b+c+d+e;;f+g+h+i+j+k",
         {L"-subscribe: chart 1 shows at most 4 metrics; left out: e",
          L"-subscribe: chart 3 shows at most 4 metrics; left out: j, k"}},
        // A metric named again takes no place of another: each repeat is told, once a URI.
        {L"cpu+cpu+cpu+cpu+gpu", {L"-subscribe: chart 1 shows each metric once; left out: cpu"}},
        {L"a;b+c+b+d+c+b+e", {L"-subscribe: chart 2 shows each metric once; left out: b, c"}},
        {L"a+a+b+c+d+e+b+f",
         {L"-subscribe: chart 1 shows each metric once; left out: a, b",
          L"-subscribe: chart 1 shows at most 4 metrics; left out: e, f"}},
        {L"a+b;a+b", {}},  // one metric in two charts is no repeat
        // The command line's bytes, decoded; what a terminal would obey is escaped.
        {L"a+b+c+d+caf\xc3\xa9\x1b[2J+x\xe2\x80\xaegpj.exe\x07",
         {L"-subscribe: chart 1 shows at most 4 metrics; left out: caf\u00e9\\x1b[2J, "
          L"x\\u202egpj.exe\\x07"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubscribeLeftOutMessages(ParseSubscribeOption(c.value)), c.messages) << c.value;
}

}  // namespace

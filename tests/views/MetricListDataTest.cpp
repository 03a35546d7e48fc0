/*
 * Exercises MetricListData, the list source that turns the server's metric list into group header
 * rows and metric rows. The fixture wires a FakeServer into a ServerAPI and feeds metric lists
 * through the client callbacks with List. Rows renders the rows as one compact string, so each
 * test compares a single value. A RecordingListListener logs every notice, which shows that each
 * rebuild removes all old rows before it inserts the new ones. The breakdown tests swap
 * TheAppConfig.breakdown_metrics through ScopedBreakdownMetrics, which restores the defaults when
 * it leaves scope, so no entry leaks into a later test.
 */
#include "views/MetricListData.h"

#include "config/Utf8.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/FakeServerApp.h"
#include "views/ActiveMetricsPool.h"
#include "views/IMetricDragDrop.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// One metric as a test lists it; order travels to the server as MetricInfo::value2 cast to
// unsigned, so a negative order arrives as a large unsigned value.
struct Metric {
    const wchar_t* uri;
    const wchar_t* name;
    const wchar_t* group;
    int32_t order = 0;
    bool isPublic = true;
    std::vector<uint32_t> sets = {};
};

// One breakdown entry as written into the config: a row titled title, placed in group (a slash
// path) at order, that folds in the metrics named in uris.
struct Breakdown {
    const wchar_t* title;
    const wchar_t* group;
    int32_t order;
    bool stacked;
    bool summedMaximum;
    std::vector<std::wstring> uris;
};

// Replaces breakdown_metrics for one test and puts the defaults back after it.
class ScopedBreakdownMetrics {
public:
    explicit ScopedBreakdownMetrics(const std::vector<Breakdown>& entries)
    {
        Config::Array& array = *TheAppConfig.breakdown_metrics;
        // Shrinking the array to zero first discards the existing tables, so the tables made by
        // the next Resize start with no fields left over from earlier contents.
        array.Resize(0, Config::VarTable);
        array.Resize(static_cast<uint32_t>(entries.size()), Config::VarTable);
        for (uint32_t i = 0; i < entries.size(); ++i) {
            AppConfig::BreakdownMetric entry(array.TableAt(i));
            entry.title->SetValue(entries[i].title);
            entry.group->SetValue(entries[i].group);
            entry.order_index->SetInt(entries[i].order);
            entry.stacked->SetValue(entries[i].stacked);
            entry.summed_maximum->SetValue(entries[i].summedMaximum);
            entry.uris->Resize(static_cast<uint32_t>(entries[i].uris.size()), Config::VarString);
            for (uint32_t u = 0; u < entries[i].uris.size(); ++u)
                entry.uris->SetStringAt(u, entries[i].uris[u]);
        }
    }
    ~ScopedBreakdownMetrics()
    {
        // InitBreakdownMetrics is handed an emptied array to refill with the defaults, whatever
        // the test wrote into it.
        TheAppConfig.breakdown_metrics->Resize(0, Config::VarTable);
        InitBreakdownMetrics(*TheAppConfig.breakdown_metrics);
    }
    ScopedBreakdownMetrics(const ScopedBreakdownMetrics&) = delete;
    ScopedBreakdownMetrics& operator=(const ScopedBreakdownMetrics&) = delete;
};

struct RecordingListListener : UI::IListDataSourceListener {
    void OnRowChanged(unsigned row, int value) override
    {
        calls.push_back("changed " + std::to_string(row) + " " + std::to_string(value));
    }
    void OnRowsRemoved(unsigned start, unsigned count) override
    {
        calls.push_back("removed " + std::to_string(start) + " " + std::to_string(count));
    }
    void OnRowsInserted(unsigned start, unsigned count) override
    {
        calls.push_back("inserted " + std::to_string(start) + " " + std::to_string(count));
    }
    std::string Take()
    {
        std::string joined;
        // Joins the recorded calls with "|" and clears them, so each Take reports only the notices
        // since the previous Take; with no notices it returns an empty string.
        for (const std::string& call : calls) joined += (joined.empty() ? "" : "|") + call;
        calls.clear();
        return joined;
    }
    std::vector<std::string> calls;
};

class MetricListDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        api.SetServer(&server);
        data.SetListener(&listener);
    }
    // The listener is declared after data, so it is destroyed before data; detaching it here
    // leaves data holding no pointer to it.
    void TearDown() override { data.SetListener(nullptr); }

    // The server's application (305) when none is attached yet, then its metric list (291).
    void List(const std::vector<Metric>& metrics, std::map<uint32_t, std::string> sets = {})
    {
        // The application is announced only on the first call; later calls only replace the metric
        // list, and each replacement drives a rebuild.
        if (api.GetCurrentApplicationId() == NO_APPLICATION) {
            api.GetClient().OnApplications({ApplicationInfo{1, 100, L"Game", "", 0, nullptr}}, {});
            api.GetClient().OnCurrentApplication(1, 100, &app);
        }
        std::vector<MetricInfo> infos;
        for (const Metric& m : metrics) {
            MetricInfo info;
            info.uri = m.uri;
            info.name = m.name;
            info.group = m.group;
            info.isPublic = m.isPublic;
            info.value2 = static_cast<uint32_t>(m.order);
            info.metricSets = m.sets;
            infos.push_back(info);
        }
        api.GetClient().OnMetricList(infos, sets);
    }

    // One line per row: "#" for a group header, then the name, then the group size when it
    // heads one, and "+" when it starts collapsed.
    std::string Rows()
    {
        std::string text;
        for (unsigned row = 0; row < data.GetRowCount(); ++row) {
            if (!text.empty()) text += "|";
            if (!data.IsRowActive(row)) text += "#";
            text += Utf8::FromWide(data.GetCellText(row, 0));
            // GetGroupSize is 0 for item rows, so only header rows carry a count.
            if (data.GetGroupSize(row) > 0) text += " " + std::to_string(data.GetGroupSize(row));
            if (data.IsGroupCollapsed(row)) text += "+";
        }
        return text;
    }

    // The drag payload of the first row with that text.
    std::unique_ptr<UI::DragDropEntity> Drag(const std::wstring& name)
    {
        // A linear scan, so a duplicate name drags the upper of the matching rows.
        for (unsigned row = 0; row < data.GetRowCount(); ++row)
            if (data.GetCellText(row, 0) == name) return data.CreateDragEntity(row);
        ADD_FAILURE() << "no row " << Utf8::FromWide(name);
        return nullptr;
    }

    FakeServer server;
    FakeServerApp app;
    ServerAPI api{0xFFFFFFFF};
    ActiveMetricsPool pool{&api};
    // data reads through api and pool, and members are built in declaration order, so both exist
    // before data.
    MetricListData data{&api, &pool};
    RecordingListListener listener;
};

TEST_F(MetricListDataTest, NoRowsBeforeTheFirstMetricList)
{
    EXPECT_EQ(data.GetRowCount(), 0u);
    EXPECT_EQ(listener.Take(), "");
}

TEST_F(MetricListDataTest, GroupsInUpperCaseKeyOrderRowsByOrderThenName)
{
    List({
        {L"m.b", L"beta", L"GPU", 0},
        {L"m.a", L"Alpha", L"GPU", 0},
        {L"m.z", L"zeta", L"GPU", -1},
        {L"m.c", L"Clock", L"cpu", 5},
        {L"m.d", L"Draws", L"", 0},
        {L"m.big", L"Big", L"GPU", static_cast<int32_t>(0x80000000)},
    });
    // Groups sort by their upper-cased key, so the empty group comes before CPU and GPU. Inside
    // GPU, 0x80000000 read as a signed value is the lowest int32, so Big comes first, zeta (-1)
    // next, then Alpha and beta at order 0, compared upper-cased.
    EXPECT_EQ(Rows(), "# 1|Draws|#cpu 1|Clock|#GPU 4|Big|zeta|Alpha|beta")
        << "order as signed numbers, then names upper-cased; the empty group first";
    EXPECT_EQ(data.GetColumnCount(0), 1u);
    EXPECT_EQ(data.GetRowIconSprite(1), -1);
    EXPECT_EQ(data.GetRowIconFrame(1), 0);
    // Column 3 of row 1 still returns the name, even though GetColumnCount reports a single
    // column.
    EXPECT_EQ(data.GetCellText(1, 3), L"Draws") << "every column shows the name";
}

TEST_F(MetricListDataTest, GroupPathsDifferingInCaseShareTheFirstPlacedHeaders)
{
    List({
        {L"m.1", L"One", L"Gpu/Memory"},
        {L"m.2", L"Two", L"GPU/MEMORY"},
        {L"m.3", L"Three", L"gpu"},
    });
    // "Gpu/Memory" is placed first, so its spelling names both headers; "GPU/MEMORY" joins it and
    // "gpu" joins the top header. Gpu's size of 4 counts Three, the Memory header and Memory's two
    // rows.
    EXPECT_EQ(Rows(), "#Gpu 4|Three|#Memory 2|One|Two");
}

TEST_F(MetricListDataTest, SubGroupsFollowTheGroupsOwnRowsAndCountTowardsItsSize)
{
    List({
        {L"m.b1", L"B one", L"A/B"},
        {L"m.a1", L"A one", L"A"},
        {L"m.a2", L"A two", L"A"},
    });
    // A's size of 4 is its two rows plus B's header and row, and B's rows follow A's own rows even
    // though B's metric was listed first.
    EXPECT_EQ(Rows(), "#A 4|A one|A two|#B 1|B one");
}

TEST_F(MetricListDataTest, PathSegments)
{
    const std::wstring kLong(1500, L'x');
    // The expected header text once a segment over the limit has been cut.
    const std::string kCut(MetricListData::kMaxSegmentLength, 'x');
    struct Case {
        const char* name;
        std::wstring group;
        std::string rows;
    };
    // For example, "A//B" gives the nested headers A, empty and B, with sizes 3, 2 and 1, each
    // counting every row beneath it.
    const Case cases[] = {
        {"no slash: one segment", L"GPU", "#GPU 1|m"},
        {"an empty path is one empty segment", L"", "# 1|m"},
        {"a trailing slash adds an empty segment", L"GPU/", "#GPU 2|# 1|m"},
        {"a leading slash starts with an empty one", L"/GPU", "# 2|#GPU 1|m"},
        {"two slashes: an empty middle segment", L"A//B", "#A 3|# 2|#B 1|m"},
        {"a long segment is cut, the next one kept", kLong + L"/B", "#" + kCut + " 2|#B 1|m"},
        {"a segment of exactly the limit stays whole",
         std::wstring(MetricListData::kMaxSegmentLength, L'x'), "#" + kCut + " 1|m"},
    };
    for (const Case& c : cases) {
        // Each List call replaces the previous metric list, so the rows do not accumulate from
        // case to case.
        List({{L"m.uri", L"m", c.group.c_str()}});
        EXPECT_EQ(Rows(), c.rows) << c.name;
    }
}

TEST_F(MetricListDataTest, PrivateMetricsOnlyWithThePrivateOption)
{
    List({{L"m.pub", L"Public", L"G"}, {L"m.priv", L"Private", L"G", 0, false}});
    EXPECT_EQ(Rows(), "#G 1|Public");
    data.SetPrivateMetricsEnabled(true);
    // With private metrics enabled, Private (its name upper-cased) sorts before Public at the same
    // order 0.
    EXPECT_EQ(Rows(), "#G 2|Private|Public");
    data.SetPrivateMetricsEnabled(false);
    EXPECT_EQ(Rows(), "#G 1|Public");
}

TEST_F(MetricListDataTest, OnlyMetricsOfTheCurrentSet)
{
    List({{L"m.all", L"All", L"G"},
          {L"m.one", L"In one", L"G", 0, true, {1}},
          {L"m.two", L"In two", L"G", 0, true, {2}}},
         {{1, "First"}, {2, "Second"}});
    EXPECT_EQ(Rows(), "#G 2|All|In one");
    listener.Take();
    // Switching to set 2 hides "In one" and shows "In two"; "All" lists no sets and appears under
    // both.
    api.SwitchMetricSet(2);
    EXPECT_EQ(Rows(), "#G 2|All|In two");
    // The 3 is header G plus two rows, removed and then reinserted whole.
    EXPECT_EQ(listener.Take(), "removed 0 3|inserted 0 3") << "a set change rebuilds";
}

TEST_F(MetricListDataTest, EveryRebuildRemovesAllRowsThenInsertsTheNewOnes)
{
    List({{L"m.1", L"One", L"G"}});
    EXPECT_EQ(listener.Take(), "inserted 0 2") << "nothing to remove the first time";

    List({{L"m.1", L"One", L"G"}, {L"m.2", L"Two", L"H"}});
    // The 2 removed rows are G and One; the 4 inserted are G, One, H and Two.
    EXPECT_EQ(listener.Take(), "removed 0 2|inserted 0 4");

    data.SetPrivateMetricsEnabled(false);
    data.SetBreakdownMetricsEnabled(false);
    EXPECT_EQ(listener.Take(), "") << "an unchanged option rebuilds nothing";

    // Clearing the current application empties the list.
    api.GetClient().OnCurrentApplication(NO_APPLICATION, 0xFFFFFFFF, nullptr);
    EXPECT_EQ(data.GetRowCount(), 0u) << "no application, no metrics";
    EXPECT_EQ(listener.Take(), "removed 0 4") << "and no insertion notice";
}

// The listener hears of the removal once the old rows are gone, and of the insertion once the
// new ones are there.
TEST_F(MetricListDataTest, TheListenerSeesTheRowsOfEachNotice)
{
    List({{L"m.1", L"One", L"G"}});
    struct Checking : UI::IListDataSourceListener {
        void OnRowChanged(unsigned, int) override {}
        void OnRowsRemoved(unsigned, unsigned) override { seen.push_back(data->GetRowCount()); }
        void OnRowsInserted(unsigned, unsigned) override { seen.push_back(data->GetRowCount()); }
        MetricListData* data = nullptr;
        std::vector<unsigned> seen;
    } checking;
    checking.data = &data;
    data.SetListener(&checking);
    List({{L"m.1", L"One", L"G"}, {L"m.2", L"Two", L"G"}});
    // A count of 0 during removal shows the old rows already gone; 3 during insertion is header G
    // plus One and Two.
    EXPECT_EQ(checking.seen, (std::vector<unsigned>{0, 3}));
    data.SetListener(nullptr);
    List({{L"m.1", L"One", L"G"}});
    EXPECT_EQ(checking.seen.size(), 2u) << "a detached listener hears nothing";
    EXPECT_EQ(Rows(), "#G 1|One");
}

TEST_F(MetricListDataTest, BreakdownRowsFoldTheirEntrysMetrics)
{
    ScopedBreakdownMetrics entries({
        {L"Load Breakdown", L"CPU", 3, true, true, {L"cpu.0", L"cpu.1", L"cpu.2", L"cpu.9"}},
    });
    List({
        {L"cpu.1", L"Core 1", L"CPU", 2},
        {L"cpu.freq", L"Frequency", L"CPU", 5},
        {L"cpu.0", L"Core 0", L"CPU", 1},
        {L"cpu.2", L"Core 2", L"CPU", 0, false},
    });
    // cpu.2 is private and cpu.9 is not listed, so three plain rows show.
    EXPECT_EQ(Rows(), "#CPU 3|Core 0|Core 1|Frequency") << "breakdown off: plain rows";

    data.SetBreakdownMetricsEnabled(true);
    // The breakdown row takes the entry's order 3, ahead of Frequency at 5. Its members follow by
    // their own order: Core 2 (0), Core 0 (1), Core 1 (2). CPU's size of 5 counts the breakdown
    // row, its three members and Frequency.
    EXPECT_EQ(Rows(), "#CPU 5|Load Breakdown 3+|Core 2|Core 0|Core 1|Frequency")
        << "members sorted by their order; a private member of a public first metric stays";
    EXPECT_EQ(data.IsRowActive(2), true) << "member rows are items";
    auto drag = Drag(L"Load Breakdown");
    IMetricDragDrop* payload = GetMetricDragDrop(drag.get());
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->GetCount(), 3u);
    // The payload keeps the list order cpu.1, cpu.0, cpu.2, unlike the display order of the member
    // rows.
    EXPECT_EQ(payload->GetUri(0), L"cpu.1") << "the metrics' list order, the first metric first";
    EXPECT_EQ(payload->GetUri(1), L"cpu.0");
    EXPECT_EQ(payload->GetUri(2), L"cpu.2");
    EXPECT_EQ(payload->GetTitle(), L"Load Breakdown");
    EXPECT_TRUE(payload->IsStacked());
    EXPECT_EQ(payload->GetChartMode(), GraphChart::kStackedMode);
    EXPECT_TRUE(payload->IsSummedMaximum());
}

TEST_F(MetricListDataTest, BreakdownEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<Breakdown> entries;
        std::vector<Metric> metrics;
        std::string rows;
    };
    // In the third case the private m.a is dropped, which leaves m.b as the only member, so Row
    // shows without members, as in the first case.
    const Case cases[] = {
        {"an entry matching one metric is one row without members",
         {{L"Solo", L"Stats", 0, true, false, {L"m.a", L"m.absent"}}},
         {{L"m.a", L"A", L"G"}},
         "#Stats 1|Solo"},
        {"a metric named by two entries opens the first one's row, and joins a later row",
         {{L"First", L"G", 0, false, false, {L"m.a", L"m.b"}},
          {L"Second", L"G", 1, false, false, {L"m.c", L"m.b"}}},
         {{L"m.a", L"A", L"X"}, {L"m.c", L"C", L"X"}, {L"m.b", L"B", L"X"}},
         "#G 6|First 2+|A|B|Second 2+|B|C"},
        {"a private metric is left out; the next public one opens the row",
         {{L"Row", L"G", 0, false, false, {L"m.a", L"m.b"}}},
         {{L"m.a", L"A", L"X", 0, false}, {L"m.b", L"B", L"X"}},
         "#G 1|Row"},
        {"the entry's group is a path",
         {{L"Row", L"GPU/Units", 0, false, false, {L"m.a"}}},
         {{L"m.a", L"A", L"X"}, {L"m.b", L"B", L"gpu"}},
         "#GPU 3|B|#Units 1|Row"},
        {"URIs match exactly, letter case too",
         {{L"Row", L"G", 0, false, false, {L"M.A"}}},
         {{L"m.a", L"A", L"X"}},
         "#X 1|A"},
    };
    data.SetBreakdownMetricsEnabled(true);
    for (const Case& c : cases) {
        // entries leaves scope at the end of each iteration and restores the defaults before the
        // next case writes its own.
        ScopedBreakdownMetrics entries(c.entries);
        List(c.metrics);
        api.NotifyMetricListChanged();  // the same list again after a change of the entries
        EXPECT_EQ(Rows(), c.rows) << c.name;
    }
}

TEST_F(MetricListDataTest, BreakdownMembersOutsideTheCurrentSetAreLeftOut)
{
    ScopedBreakdownMetrics entries({{L"Row", L"G", 0, false, false, {L"m.a", L"m.b", L"m.c"}}});
    data.SetBreakdownMetricsEnabled(true);
    List({{L"m.a", L"A", L"X"}, {L"m.b", L"B", L"X", 0, true, {2}}, {L"m.c", L"C", L"X"}},
         {{1, "First"}, {2, "Second"}});
    EXPECT_EQ(Rows(), "#G 3|Row 2+|A|C");
}

TEST_F(MetricListDataTest, MalformedBreakdownEntriesAreRepairedAndMatchNothing)
{
    ScopedBreakdownMetrics entries({{L"Row", L"G", 0, false, false, {L"m.a"}}});
    Config::Array& array = *TheAppConfig.breakdown_metrics;
    // Element 0 becomes a number rather than a table.
    array.SetNumberAt(0, 5);
    data.SetBreakdownMetricsEnabled(true);
    List({{L"m.a", L"A", L"X"}, {L"", L"Nameless", L"X"}});
    // The repaired entry has default, empty fields and matches nothing, not even the metric whose
    // URI is empty, so no breakdown row appears.
    EXPECT_EQ(Rows(), "#X 2|A|Nameless");
    AppConfig::BreakdownMetric repaired(array.TableAt(0));
    EXPECT_EQ(repaired.title->GetValue(), L"") << "the element became an entry with defaults";
}

TEST_F(MetricListDataTest, ABreakdownUriThatIsNotATextBecomesEmpty)
{
    ScopedBreakdownMetrics entries({{L"Row", L"G", 0, false, false, {L"m.a", L"m.b"}}});
    AppConfig::BreakdownMetric entry(TheAppConfig.breakdown_metrics->TableAt(0));
    // URI 1 becomes a number, which reads as an empty string. The entry therefore folds m.a and
    // the empty-URI "Nameless", while m.b stays a plain row under X.
    entry.uris->SetNumberAt(1, 7);
    data.SetBreakdownMetricsEnabled(true);
    List({{L"m.a", L"A", L"X"}, {L"m.b", L"B", L"X"}, {L"", L"Nameless", L"X"}});
    EXPECT_EQ(Rows(), "#G 3|Row 2+|A|Nameless|#X 1|B");
    EXPECT_EQ(entry.uris->StringAt(1, L"?")->GetValue(), L"");
}

TEST_F(MetricListDataTest, RowsDragTheirMetricsHeadersNothing)
{
    List({{L"m.fps", L"FPS", L"G"}});
    // Row 0 is the G header.
    EXPECT_EQ(data.CreateDragEntity(0), nullptr) << "a group header cannot be dragged";

    std::unique_ptr<UI::DragDropEntity> drag = data.CreateDragEntity(1);
    ASSERT_NE(drag, nullptr);
    // The drag entity offers the same payload under the metric key as GetMetricDragDrop returns.
    EXPECT_EQ(drag->GetData("orv/data/metric"), GetMetricDragDrop(drag.get()));
    IMetricDragDrop* payload = GetMetricDragDrop(drag.get());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->GetCount(), 1u);
    EXPECT_EQ(payload->GetUri(0), L"m.fps");
    EXPECT_EQ(payload->GetTitle(), L"FPS");
    EXPECT_FALSE(payload->IsStacked());
    EXPECT_EQ(payload->GetChartMode(), GraphChart::kLineMode);
    EXPECT_FALSE(payload->IsSummedMaximum());
}

}  // namespace

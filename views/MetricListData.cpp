#include "views/MetricListData.h"

#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "views/CompareUpperCase.h"
#include "views/MetricDragDropEntity.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// One node of the group tree while a rebuild runs; keys that differ only in letter case
// select one node, whose key keeps the letters of the segment that created it.
struct MetricGroupNode {
    std::map<std::wstring, std::unique_ptr<MetricGroupNode>, UpperCaseLess> children;
    std::vector<MetricListRow> rows;
};

// A breakdown_metrics entry as one rebuild reads it.
struct BreakdownEntry {
    std::wstring title;
    std::wstring group;
    int32_t order = 0;
    int32_t chartMode = GraphChart::kLineMode;
    bool summedMaximum = false;
    std::unordered_set<std::wstring> uris;
};

struct BreakdownEntries {
    std::vector<BreakdownEntry> entries;
    std::unordered_map<std::wstring, size_t> firstEntryOfUri;
};

// Through the configuration accessors, with their repairs: an element that is not a table
// becomes one, missing keys get their defaults, a URI that is not a text becomes empty.
BreakdownEntries ReadBreakdownEntries()
{
    BreakdownEntries result;
    Config::Array& array = *TheAppConfig.breakdown_metrics;
    for (uint32_t i = 0; i < array.Count(); ++i) {
        AppConfig::BreakdownMetric config(array.TableAt(i));
        BreakdownEntry entry;
        entry.title = config.title->GetValue();
        entry.group = config.group->GetValue();
        entry.order = config.order_index->GetInt();
        entry.chartMode = config.stacked->Get() ? GraphChart::kStackedMode : GraphChart::kLineMode;
        entry.summedMaximum = config.summed_maximum->Get();
        for (uint32_t u = 0; u < config.uris->Count(); ++u) {
            const std::wstring& uri = config.uris->StringAt(u, L"")->GetValue();
            entry.uris.insert(uri);
            result.firstEntryOfUri.emplace(uri, result.entries.size());
        }
        result.entries.push_back(std::move(entry));
    }
    return result;
}

bool RowBefore(const MetricListRow& a, const MetricListRow& b)
{
    if (a.order != b.order) return a.order < b.order;
    return CompareUpperCase(a.name, b.name) < 0;
}

MetricListRow MetricRow(const MetricInfo& metric)
{
    MetricListRow row;
    row.name = metric.name;
    row.order = static_cast<int32_t>(metric.value2);
    row.item = true;
    row.uris = {metric.uri};
    return row;
}

// The node that the "/"-separated path selects, created as needed. Segments are cut at
// kMaxSegmentLength characters; an empty path, and a trailing "/", give an empty segment.
MetricGroupNode& NodeAt(MetricGroupNode& root, const std::wstring& path)
{
    MetricGroupNode* node = &root;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find(L'/', start);
        const size_t length = (end == std::wstring::npos ? path.size() : end) - start;
        std::unique_ptr<MetricGroupNode>& child =
            node->children[path.substr(start, std::min(length, MetricListData::kMaxSegmentLength))];
        if (!child) child = std::make_unique<MetricGroupNode>();
        node = child.get();
        if (end == std::wstring::npos) return *node;
        start = end + 1;
    }
}

class Flattener {
public:
    Flattener(const ServerAPI& server, const std::vector<MetricInfo>& metrics,
              std::vector<MetricListRow>& out)
        : server_(server),
          metrics_(metrics),
          out_(out)
    {
    }

    // Each child: its header, its own rows in row order, then its sub-groups. The header's
    // group size is everything appended after it.
    void Flatten(MetricGroupNode& node)
    {
        for (auto& [key, child] : node.children) {
            std::sort(child->rows.begin(), child->rows.end(), RowBefore);
            const size_t header = out_.size();
            MetricListRow head;
            head.name = key;
            out_.push_back(std::move(head));
            for (MetricListRow& row : child->rows) Append(std::move(row));
            Flatten(*child);
            out_[header].groupSize = static_cast<uint32_t>(out_.size() - header - 1);
        }
    }

private:
    // A row of several metrics heads a collapsed group of one member row per metric.
    void Append(MetricListRow row)
    {
        if (row.uris.size() < 2) {
            out_.push_back(std::move(row));
            return;
        }
        row.groupSize = static_cast<uint32_t>(row.uris.size());
        row.collapsed = true;
        out_.push_back(row);
        const size_t first = out_.size();
        for (const std::wstring& uri : row.uris) out_.push_back(MemberRow(uri));
        std::sort(out_.begin() + static_cast<std::ptrdiff_t>(first), out_.end(), RowBefore);
    }

    MetricListRow MemberRow(const std::wstring& uri) const
    {
        const int32_t index = server_.FindMetric(uri);
        if (index >= 0 && static_cast<size_t>(index) < metrics_.size()) {
            return MetricRow(metrics_[static_cast<size_t>(index)]);
        }
        // Members are metrics of the current set, so FindMetric finds them; the URI stands
        // in should the list ever disagree.
        MetricListRow row;
        row.name = uri;
        row.item = true;
        row.uris = {uri};
        return row;
    }

    const ServerAPI& server_;
    const std::vector<MetricInfo>& metrics_;
    std::vector<MetricListRow>& out_;
};

}  // namespace

MetricListData::MetricListData(ServerAPI* server, ActiveMetricsPool* pool)
    : server_(server),
      pool_(pool)
{
    subscription_ = server_->AddServerListener(this);
}

MetricListData::~MetricListData() = default;

void MetricListData::SetBreakdownMetricsEnabled(bool on)
{
    if (on == breakdown_) return;
    breakdown_ = on;
    Rebuild();
}

void MetricListData::SetPrivateMetricsEnabled(bool on)
{
    if (on == private_) return;
    private_ = on;
    Rebuild();
}

std::unique_ptr<UI::DragDropEntity> MetricListData::CreateDragEntity(unsigned row)
{
    const MetricListRow& r = rows_[row];
    if (r.uris.empty()) return nullptr;
    return std::make_unique<MetricDragDropEntity>(r.uris, r.name, pool_, r.chartMode,
                                                  r.summedMaximum);
}

void MetricListData::Rebuild()
{
    const uint32_t count = server_->GetMetricCount();
    std::vector<MetricInfo> metrics(count);
    std::vector<bool> inSet(count);
    for (uint32_t i = 0; i < count; ++i) {
        server_->GetMetric(i, metrics[i]);
        inSet[i] = server_->IsMetricInCurrentSet(metrics[i]);
    }
    const BreakdownEntries breakdown =
        breakdown_ && count > 0 ? ReadBreakdownEntries() : BreakdownEntries{};
    std::vector<bool> used(breakdown.entries.size());

    MetricGroupNode root;
    for (uint32_t i = 0; i < count; ++i) {
        const MetricInfo& metric = metrics[i];
        if (!inSet[i] || !(private_ || metric.isPublic)) continue;
        const auto match = breakdown.firstEntryOfUri.find(metric.uri);
        if (match == breakdown.firstEntryOfUri.end()) {
            NodeAt(root, metric.group).rows.push_back(MetricRow(metric));
            continue;
        }
        const size_t e = match->second;
        if (used[e]) continue;  // already a member of that entry's row
        used[e] = true;
        const BreakdownEntry& entry = breakdown.entries[e];
        MetricListRow row;
        row.name = entry.title;
        row.order = entry.order;
        row.chartMode = entry.chartMode;
        row.summedMaximum = entry.summedMaximum;
        row.item = true;
        row.uris = {metric.uri};
        for (uint32_t j = i + 1; j < count; ++j) {
            if (inSet[j] && entry.uris.count(metrics[j].uri)) row.uris.push_back(metrics[j].uri);
        }
        NodeAt(root, entry.group).rows.push_back(std::move(row));
    }

    std::vector<MetricListRow> rows;
    Flattener(*server_, metrics, rows).Flatten(root);

    const auto oldCount = static_cast<unsigned>(rows_.size());
    rows_.clear();
    if (oldCount > 0 && listener_) listener_->OnRowsRemoved(0, oldCount);
    rows_ = std::move(rows);
    if (!rows_.empty() && listener_) listener_->OnRowsInserted(0, GetRowCount());
}

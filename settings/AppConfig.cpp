/*
 * Builds the settings tree listed in settings/AppConfig.def by including that list twice with
 * different macro bodies. The first inclusion defines a builder per section and one for the
 * top-level settings. The second, inside the constructor, creates each section's table under the
 * root and runs its builder. Every declaration unlocks its table, adds the setting, relocks it,
 * and attaches an editor hint, limits and description. The rest is the default contents filled
 * into new containers and the one-time hotkey reset for files from older versions.
 */
#include "settings/AppConfig.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The editor hint of a number setting (a null kind sets no attribute record) and the limits
// every use of it reads the value within: the renderer and the layout take any number a file
// or the console stores only as far as these.
struct Hint {
    // Editor attribute kind; null leaves the setting without an attribute record.
    const char* kind;
    // The range offered by the editor, kept apart from the limits below; both are zero for
    // colours.
    double editorMinimum;
    double editorMaximum;
    double minimum;
    double maximum;
};

// Colour words: 0xAABBGGRR, opaque ones stored negative.
constexpr Hint kColor{"color", 0, 0, double(INT32_MIN), double(UINT32_MAX)};

// Limits only, with no editor record, for numbers not meant for a numeric editor.
constexpr Hint Plain(double minimum, double maximum)
{
    return {nullptr, 0, 0, minimum, maximum};
}

constexpr Hint Float(double minimum, double maximum)
{
    // The editor offers the same range that the value is read within.
    return {"float", minimum, maximum, minimum, maximum};
}

constexpr Hint Integer(double minimum, double maximum)
{
    return {"integer", minimum, maximum, minimum, maximum};
}

// The spans of the limits in settings/AppConfig.def.
constexpr double kPixels = 10000;     // sizes and offsets of the layout
constexpr double kSeconds = 86400;    // durations
constexpr double kCount = 10000;      // counts and filter lengths
// The largest 32-bit unsigned value, for settings passed on whole as words.
constexpr double kWord = UINT32_MAX;  // numbers handed on as 32-bit words

void SetHint(Config::Number* var, const Hint& hint)
{
    // Plain hints stop here, so SetAttributes is never called for them.
    if (!hint.kind) return;
    Config::VarAttributes attributes;
    attributes.kind = hint.kind;
    attributes.minimum = hint.editorMinimum;
    attributes.maximum = hint.editorMaximum;
    var->SetAttributes(&attributes);
}

void Describe(Config::Var* var, const wchar_t* description)
{
    if (description) var->SetDescription(description);
}

// Every table of the tree stays locked between declarations, so that a settings file cannot
// add names to it.
template <class Declare> auto DeclareIn(Config::Table& table, Declare declare)
{
    // Relocking after the add keeps names from a file out between declarations; Attach has already
    // locked the table before the first one.
    table.SetLocked(false);
    auto* var = declare(table);
    table.SetLocked(true);
    return var;
}

template <class Default>
Config::Number* DeclareNumber(Config::Table& table, const char* name, Default defaultValue,
                              const Hint& hint, const wchar_t* description)
{
    auto* var = DeclareIn(table, [&](Config::Table& t) { return t.AddNumber(name, defaultValue); });
    SetHint(var, hint);
    // The default is passed with the limits as a double, so integer defaults of any type fit
    // through the template.
    var->SetLimits({hint.minimum, hint.maximum, static_cast<double>(defaultValue)});
    Describe(var, description);
    return var;
}

Config::CfgBool* DeclareBool(Config::Table& table, const char* name, bool defaultValue,
                             const wchar_t* description)
{
    auto* var = DeclareIn(table, [&](Config::Table& t) { return t.AddBool(name, defaultValue); });
    Describe(var, description);
    return var;
}

Config::String* DeclareString(Config::Table& table, const char* name, const wchar_t* defaultValue,
                              const wchar_t* description)
{
    auto* var = DeclareIn(table, [&](Config::Table& t) { return t.AddString(name, defaultValue); });
    Describe(var, description);
    return var;
}

Config::Array* DeclareArray(Config::Table& table, const char* name,
                            const Config::Table::ArrayInit& init)
{
    return DeclareIn(table, [&](Config::Table& t) { return t.AddArray(name, init); });
}

Config::Table* DeclareTable(Config::Table& table, const char* name,
                            const Config::Table::TableInit& init)
{
    return DeclareIn(table, [&](Config::Table& t) { return t.AddTable(name, init); });
}

// The APP_* macros write TableOf(s) for both kinds of s. In a section builder s is a Section type
// derived from TableRef and picks this overload; in BuildTopLevel it is the AppConfig and picks
// the root's.
Config::Table& TableOf(AppConfig::TableRef& section)
{
    return *section.table;
}

Config::Table& TableOf(AppConfig& config)
{
    return *config.root.table;
}

// One builder per section, and one for the top-level settings of the root.
#define APP_SECTION(name)                                                                          \
    void BuildSection(AppConfig::Section_##name& s, Config::Table* table)                          \
    {                                                                                              \
        s.Attach(table);
// Closes the builder opened by APP_SECTION, which first attaches the section to the table the
// constructor created for it.
#define APP_END_SECTION(name) }
#define APP_TOP_LEVEL                                                                              \
    void BuildTopLevel(AppConfig& s)                                                               \
    {
#define APP_END_TOP_LEVEL }
// In both kinds of builder, each setting is stored in the record field of the same name and
// declared under that name in the current table.
#define APP_NUMBER(name, defaultValue, hint, description)                                          \
    s.name = DeclareNumber(TableOf(s), #name, defaultValue, hint, description);
#define APP_BOOL(name, defaultValue, description)                                                  \
    s.name = DeclareBool(TableOf(s), #name, defaultValue, description);
#define APP_STRING(name, defaultValue, description)                                                \
    s.name = DeclareString(TableOf(s), #name, defaultValue, description);
#define APP_ARRAY(name, init) s.name = DeclareArray(TableOf(s), #name, init);
#define APP_TABLE(name, init) s.name = DeclareTable(TableOf(s), #name, init);
#include "settings/AppConfig.def"

// ---- Default contents of the containers

struct Hotkey {
    // The key combination, used as the setting's name in the hotkeys table.
    const char* key;
    // The script text stored as that setting's value.
    const wchar_t* script;
    const wchar_t* description;
};

// Six rows, each written into the hotkeys table by InitDefaultHotkeys.
const Hotkey kDefaultHotkeys[] = {
    {"Ctrl+Shift+C", L"actions.capture_frame.run()", L"Frame Capture"},
    {"Ctrl+Shift+P", L"actions.pause.run()", L"Toggle Play/Pause"},
    {"Ctrl+Shift+T", L"actions.capture_trace.run()", L"Trace Capture"},
    {"Ctrl+Shift+E", L"csv_export()", L"CSV Export"},
    {"Ctrl+N", L"actions.switch_profiled_ctx.run()", L"Change Profiled GL Context"},
    {"Ctrl+Shift+M", L"switch_metric_set()", L"Change Metric Set"},
};

struct BreakdownGroup {
    const wchar_t* title;
    const wchar_t* group;
    // Written to order_index: 10 for the CPU load group, 2 for the frequencies group and 0 for the
    // rest.
    int orderIndex;
    bool stacked;
    bool summedMaximum;
    // Written as a string array in this order.
    std::vector<std::wstring> uris;
};

// "metric.cpu.processor_00<suffix>" and on, two digits for the first ten.
std::vector<std::wstring> ProcessorUris(int count, const wchar_t* suffix)
{
    std::vector<std::wstring> uris;
    for (int i = 0; i < count; ++i) {
        // Only indices 0 to 9 get the leading zero: i = 3 gives "metric.cpu.processor_03" plus the
        // suffix, and i = 12 gives "metric.cpu.processor_12" plus the suffix.
        uris.push_back(L"metric.cpu.processor_" + std::wstring(i <= 9 ? L"0" : L"") +
                       std::to_wstring(i) + suffix);
    }
    return uris;
}

// The URIs stand as the server names them, the mixed "." and "_" before "percent" and the
// double "_" included.
std::vector<BreakdownGroup> DefaultBreakdownGroups()
{
    // Ten groups in this order; the two CPU groups hold 16 and 8 processor URIs from
    // ProcessorUris.
    return {
        {L"CPU Load Breakdown", L"CPU", 10, true, true, ProcessorUris(16, L"_time")},
        {L"CPU Frequencies", L"CPU", 2, false, false, ProcessorUris(8, L"_frequency")},
        {L"Maps Breakdown",
         L"DirectX",
         0,
         true,
         false,
         {L"metric.dx.1d_texture_map", L"metric.dx.2d_texture_map", L"metric.dx.3d_texture_map",
          L"metric.dx.buffer_map"}},
        {L"Shader Invocations Breakdown",
         L"GPU",
         0,
         true,
         false,
         {L"metric.com.gfx.wm_ps_invocation_count", L"metric.com.gfx.vs_invocation_count",
          L"metric.com.gfx.gs_invocation_count", L"metric.com.gfx.hs_invocation_count",
          L"metric.com.gfx.ds_invocation_count", L"metric.hw.gpu.xs.cs_invocation_count"}},
        {L"Shader Duration Breakdown",
         L"GPU",
         0,
         true,
         false,
         {L"metric.com.brenmar.gpu.wm_ps_duration", L"metric.com.brenmar.gpu.vs_duration",
          L"metric.com.brenmar.gpu.gs_duration", L"metric.com.brenmar.gpu.hs_duration",
          L"metric.com.brenmar.gpu.ds_duration", L"metric.com.brenmar.gpu.cs_duration"}},
        {L"EUs Active Breakdown",
         L"GPU/Execution Units",
         0,
         true,
         false,
         {L"metric.com.brenmar.gpu.eu_active_in_ps.percent",
          L"metric.com.brenmar.gpu.eu_active_in_vs_percent",
          L"metric.com.brenmar.gpu.eu_active_in_gs.percent",
          L"metric.com.brenmar.gpu.eu_active_in_hs_percent",
          L"metric.com.brenmar.gpu.eu_active_in_ds.percent",
          L"metric.com.brenmar.gpu.eu_active_in_cs.percent"}},
        {L"EUs Stalled Breakdown",
         L"GPU/Execution Units",
         0,
         true,
         false,
         {L"metric.com.brenmar.gpu.eu_stalled_by_ps_percent",
          L"metric.com.brenmar.gpu.eu_stalled_by_vs_percent",
          L"metric.com.brenmar.gpu.eu_stalled_by_gs_percent",
          L"metric.com.brenmar.gpu.eu_stalled_by_hs_percent",
          L"metric.com.brenmar.gpu.eu_stalled_by_ds_percent",
          L"metric.hw.gpu.eu.stalled__cs.percent"}},
        {L"GPU EUs Breakdown",
         L"GPU/Execution Units",
         0,
         true,
         false,
         {L"metric.com.brenmar.gpu.eu_active_percent", L"metric.com.brenmar.gpu.eu_stall_percent",
          L"metric.com.brenmar.gpu.eu_idle_percent"}},
        {L"Power Breakdown",
         L"Power",
         0,
         true,
         false,
         {L"metric.com.brenmar.cpu.power", L"metric.com.brenmar.gpu.power"}},
        {L"System Load Breakdown",
         L"System",
         0,
         true,
         true,
         {L"metric.cpu.processor_time", L"metric.com.brenmar.gpu.busy"}},
    };
}

// Files written before this build gave the hotkeys other defaults.
bool IsBeforeHotkeyDefaults(int major, int minor, int build)
{
    // A major other than 20 decides by itself: 19 is older, 21 is not.
    if (major != 20) return major < 20;
    // Within major 20, a minor of 0 or less is older, and minor 1 only up to build 1582212072, one
    // below kAppBuildVersion. So 20.1.1582212072 is older, while 20.1.1582212073 and 20.2.0 are
    // not.
    return minor <= 0 || (minor == 1 && build <= 1582212072);
}

}  // namespace

void AppConfig::TableRef::Attach(Config::Table* given)
{
    // A null table means no tree holds this record, so one is created and kept in owned; a given
    // table is only borrowed.
    if (!given) {
        owned = std::make_unique<Config::Table>();
        given = owned.get();
    }
    table = given;
    // A new table is locked too, so every later name has to go through DeclareIn.
    table->SetLocked(true);
}

AppConfig::ChartMetric::ChartMetric(Config::Table* entry)
{
    // An entry taken from an array stays owned by that array; both strings are declared in it, so
    // every entry carries the same names.
    Attach(entry);
    uri = DeclareString(*table, "uri", L"", nullptr);
    name = DeclareString(*table, "name", L"", nullptr);
}

AppConfig::BreakdownMetric::BreakdownMetric(Config::Table* entry)
{
    Attach(entry);
    title = DeclareString(*table, "title", L"", nullptr);
    group = DeclareString(*table, "group", L"", nullptr);
    // The range of a 32-bit int, with no editor record.
    order_index = DeclareNumber(*table, "order_index", 0, Plain(INT32_MIN, INT32_MAX), nullptr);
    stacked = DeclareBool(*table, "stacked", false, nullptr);
    summed_maximum = DeclareBool(*table, "summed_maximum", false, nullptr);
    // Declared with a null init like the string fields; InitBreakdownMetrics resizes it
    // afterwards.
    uris = DeclareArray(*table, "uris", nullptr);
}

AppConfig::AppConfig(Config::Table* rootTable)
{
    root.Attach(rootTable);
// In this second expansion only section lines produce code. Each declares a table named after its
// section in the root and hands it to that section's builder; every other macro expands to
// nothing.
#define APP_SECTION(name) BuildSection(name, DeclareTable(*root.table, #name, nullptr));
#define APP_END_SECTION(name)
#define APP_TOP_LEVEL
#define APP_END_TOP_LEVEL
#define APP_NUMBER(name, defaultValue, hint, description)
#define APP_BOOL(name, defaultValue, description)
#define APP_STRING(name, defaultValue, description)
#define APP_ARRAY(name, init)
#define APP_TABLE(name, init)
#include "settings/AppConfig.def"
    // Top-level settings are added to the root after all sections.
    BuildTopLevel(*this);
}

void AppConfig::SetRange(Config::Number* var, const wchar_t* description, double minimum,
                         double maximum)
{
    // Only the editor record changes; the limits given at declaration stay, since SetLimits is not
    // called here.
    SetHint(var, Float(minimum, maximum));
    Describe(var, description);
}

void InitChartColors(Config::Array& colors)
{
    // Nine number entries; each colour is below 0x1000000, so the int cast keeps its value.
    colors.Resize(std::size(kDefaultChartColors), Config::VarNumber);
    for (uint32_t i = 0; i < std::size(kDefaultChartColors); ++i)
        colors.SetNumberAt(i, int(kDefaultChartColors[i]));
}

void InitDefaultHotkeys(Config::Table& hotkeys)
{
    for (const Hotkey& hotkey : kDefaultHotkeys) {
        // Each hotkey is set by its key text and then given the description from the same row.
        hotkeys.SetString(hotkey.key, hotkey.script)->SetDescription(hotkey.description);
    }
}

void InitPresets(Config::Table& presets)
{
    // Both preset kinds get the same layout.
    for (const char* kind : {"tcp", "android"}) {
        Config::Array* charts = presets.AddTable(kind)->AddArray("charts");
        // Two chart slots: the first gets one metric below and the second stays empty.
        charts->Resize(2, Config::VarArray);
        Config::Array* first = charts->ArrayAt(0);
        first->Resize(1, Config::VarTable);
        // The wrapper declares uri and name in the array's table before they are set; the table
        // stays owned by the array after the wrapper goes.
        AppConfig::ChartMetric metric(first->TableAt(0));
        metric.uri->SetValue(L"metric.dx.frame_time");
        metric.name->SetValue(L"Frame Time");
    }
}

void InitBreakdownMetrics(Config::Array& metrics)
{
    const std::vector<BreakdownGroup> groups = DefaultBreakdownGroups();
    // The array is sized first so that TableAt(i) has an entry for every group.
    metrics.Resize(static_cast<uint32_t>(groups.size()), Config::VarTable);
    for (uint32_t i = 0; i < groups.size(); ++i) {
        const BreakdownGroup& group = groups[i];
        AppConfig::BreakdownMetric entry(metrics.TableAt(i));
        entry.title->SetValue(group.title);
        entry.group->SetValue(group.group);
        entry.order_index->SetInt(group.orderIndex);
        entry.stacked->SetValue(group.stacked);
        entry.summed_maximum->SetValue(group.summedMaximum);
        // The URI array is resized to the group's count before each string is stored by index.
        entry.uris->Resize(static_cast<uint32_t>(group.uris.size()), Config::VarString);
        for (uint32_t u = 0; u < group.uris.size(); ++u) entry.uris->SetStringAt(u, group.uris[u]);
    }
}

// The version settings are never rewritten by the program, so a file from an older version
// would match at every start and lose the user's hotkey edits each time; last_run_version
// marks the file as already upgraded.
void UpgradeHotkeyDefaults(AppConfig& config)
{
    // A file already started by this build skips the version test entirely.
    if (config.last_run_version->GetValue() == kAppBuildVersion) return;
    const auto& update = config.software_update;
    if (IsBeforeHotkeyDefaults(update.bvexa_version_major->GetInt(),
                               update.bvexa_version_minor->GetInt(),
                               update.bvexa_version_build->GetInt())) {
        // Only the six default keys are rewritten; any other hotkey the user added stays.
        InitDefaultHotkeys(*config.hotkeys);
    }
    // Recorded even when no reset was needed, so the version test is not repeated.
    config.last_run_version->SetValue(kAppBuildVersion);
}

// Built with no root, so the record owns its whole tree.
AppConfig TheAppConfig;

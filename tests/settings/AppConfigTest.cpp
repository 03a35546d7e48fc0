/*
 * Checks the settings record built from the AppConfig.def macros: each declared setting's pointer,
 * type and place in the root table, which tables are locked, exact defaults, editor hints, clamped
 * reads, and the settings-file round trip. SettingsOf expands the data file a second time through
 * local macros to list every setting, while DeclaredInTheDataFile counts the same declarations
 * from the file's raw text, so the tests can compare the two. Find walks dotted paths from the
 * root table; Saved and Load go through a fresh temporary directory on each call. The last tests
 * load crafted files and check UpgradeHotkeyDefaults against the stored version settings.
 */
#include "settings/AppConfig.h"

#include "config/ConfigFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

using namespace Config;

namespace {

// With VEXA_UPDATE_GOLDEN set, the golden-file test overwrites this file from the defaults instead
// of comparing against it.
const std::string kGolden = VEXA_SOURCE_DIR "/tests/settings/golden/VexaOrvella.cfg";

// Every setting as the data file lists it, with the record's pointer for it.
struct Setting {
    const char* section;  // null for a top-level setting
    const char* name;
    int32_t type;
    Var* pointer;
};

// APP_SECTION opens a block that binds s to that section of c and records its name;
// APP_END_SECTION closes it. APP_TOP_LEVEL binds s to c itself with a null section. Each entry
// macro then pushes s.name, typed by the macro that declared it.
std::vector<Setting> SettingsOf(AppConfig& c)
{
    std::vector<Setting> settings;
    const char* section = nullptr;
#define APP_SECTION(name)                                                                          \
    {                                                                                              \
        auto& s = c.name;                                                                          \
        section = #name;
#define APP_END_SECTION(name) }
#define APP_TOP_LEVEL                                                                              \
    {                                                                                              \
        auto& s = c;                                                                               \
        section = nullptr;
#define APP_END_TOP_LEVEL }
#define APP_NUMBER(name, defaultValue, hint, description)                                          \
    settings.push_back({section, #name, VarNumber, s.name});
#define APP_BOOL(name, defaultValue, description)                                                  \
    settings.push_back({section, #name, VarBool, s.name});
#define APP_STRING(name, defaultValue, description)                                                \
    settings.push_back({section, #name, VarString, s.name});
#define APP_ARRAY(name, init) settings.push_back({section, #name, VarArray, s.name});
#define APP_TABLE(name, init) settings.push_back({section, #name, VarTable, s.name});
#include "settings/AppConfig.def"
    return settings;
}

// What the data file declares, counted from its text rather than through the macros, so that
// an expansion that loses a section or an entry shows.
struct Declared {
    size_t sections = 0;
    size_t settings = 0;
    size_t topLevel = 0;
    size_t numbers = 0;
};

Declared DeclaredInTheDataFile()
{
    // Only lines that begin with a macro name count, so an indented or commented-out declaration
    // is ignored. Entries before any APP_SECTION, or after an APP_END_SECTION, count as top-level.
    std::istringstream def(ReadFileBytes(VEXA_SOURCE_DIR "/settings/AppConfig.def"));
    Declared d;
    bool inSection = false;
    for (std::string line; std::getline(def, line);) {
        // rfind from position 0 can only match at the start, so this is a prefix test.
        const auto starts = [&line](const char* word) { return line.rfind(word, 0) == 0; };
        if (starts("APP_SECTION(")) {
            ++d.sections;
            inSection = true;
        } else if (starts("APP_END_SECTION(")) {
            inSection = false;
        } else if (starts("APP_NUMBER(") || starts("APP_BOOL(") || starts("APP_STRING(") ||
                   starts("APP_ARRAY(") || starts("APP_TABLE(")) {
            ++d.settings;
            d.topLevel += !inSection;
            d.numbers += starts("APP_NUMBER(");
        }
    }
    return d;
}

// The variable at a dotted path ("chart.delay"), or null.
IVar* Find(AppConfig& c, const std::string& path)
{
    // Looks up each dot-separated piece in the table reached so far. For "chart.delay", dot is 5,
    // so "chart" is found and its table entered; the next find gives npos, substr takes the rest,
    // and the "delay" variable is returned. A middle piece that is not a table sets table to null,
    // and the loop returns null.
    IVarTable* table = c.root.table;
    IVar* var = nullptr;
    size_t start = 0;
    while (table) {
        const size_t dot = path.find('.', start);
        var = table->Get(path.substr(start, dot - start).c_str(), VarAny);
        if (!var || dot == std::string::npos) return var;
        table = var->AsTable();
        start = dot + 1;
    }
    return nullptr;
}

std::wstring TextAt(AppConfig& c, const std::string& path)
{
    IVar* var = Find(c, path);
    // A missing path and a non-string variable both read as "<missing>", so an expectation fails
    // with a readable value and never dereferences null.
    return var && var->AsString() ? var->AsString()->Get() : L"<missing>";
}

std::string Saved(AppConfig& c)
{
    TempDir dir;
    const std::string path = dir.File("VexaOrvella.cfg");
    EXPECT_TRUE(SaveConfigFile(c.root.table, path.c_str()));
    return ReadFileBytes(path);
}

bool Load(AppConfig& c, const std::string& text)
{
    TempDir dir;
    // Returns LoadConfigFile's result, so a caller can assert that the text parsed.
    return LoadConfigFile(c.root.table, dir.Write("VexaOrvella.cfg", text).c_str());
}

TEST(AppConfig, EveryPointerIsTheDeclaredVariableOfItsSection)
{
    // TheAppConfig is the shared instance; this test only reads it.
    const std::vector<Setting> settings = SettingsOf(TheAppConfig);
    size_t topLevel = 0;
    for (const Setting& s : settings) {
        const std::string path = s.section ? std::string(s.section) + "." + s.name : s.name;
        SCOPED_TRACE(path);
        ASSERT_NE(s.pointer, nullptr);
        EXPECT_EQ(s.pointer->GetType(), s.type);
        // The listed pointer must be the very variable the root table holds at that path.
        EXPECT_EQ(Find(TheAppConfig, path), static_cast<IVar*>(s.pointer));
        topLevel += s.section == nullptr;
    }
    const Declared declared = DeclaredInTheDataFile();
    ASSERT_GT(declared.sections, 0u);
    EXPECT_EQ(settings.size(), declared.settings);
    EXPECT_EQ(topLevel, declared.topLevel);
    // Nothing beyond the declarations: the sections and the top-level settings.
    EXPECT_EQ(TheAppConfig.root.table->GetChildCount(), declared.sections + declared.topLevel);
    // Only the root is expected to own its table; a section such as chart must not.
    EXPECT_TRUE(TheAppConfig.root.owned);
    EXPECT_FALSE(TheAppConfig.chart.owned);
}

TEST(AppConfig, EveryDeclaredTableIsLockedButTheUserExtensibleOnes)
{
    AppConfig c;
    EXPECT_TRUE(c.root.table->IsLocked());
    // Each section named here must be locked, so a file cannot add keys to it. Hotkeys and presets
    // stay open for the user's own entries.
    for (Table* section : {c.platform_panel.table, c.android.table, c.connect_ui.table,
                           c.toolbar.table, c.chart.table, c.splitter.table, c.server.table,
                           c.console.table, c.statusbar.table, c.software_update.table}) {
        EXPECT_TRUE(section->IsLocked());
    }
    EXPECT_FALSE(c.hotkeys->IsLocked());
    EXPECT_FALSE(c.presets->IsLocked());
    // A named preset stays open, while a chart entry inside one of its charts arrays is locked.
    EXPECT_FALSE(c.presets->AddTable("tcp")->IsLocked());
    EXPECT_TRUE(c.presets->AddTable("tcp")->AddArray("charts")->ArrayAt(0)->TableAt(0)->IsLocked());
    // Index 9 is the tenth default breakdown entry; the Lua check below expects ten.
    EXPECT_TRUE(c.breakdown_metrics->TableAt(9)->IsLocked());
}

TEST(AppConfig, NumbersHoldTheirExactDefaults)
{
    struct Case {
        Number* var;
        const char* name;
        double value;
        int32_t asInt;
    };
    AppConfig c;
    const Case cases[] = {
        // Single-precision defaults are held as the doubles of the float values.
        {c.chart.scale_transition_time, "chart.scale_transition_time", 0.699999988079071, 0},
        {c.slide_time, "slide_time", 0.3499999940395355, 0},
        {c.statusbar.msg_anim_duration, "statusbar.msg_anim_duration", 0.20000000298023224, 0},
        {c.toolbar.fps_silence_time, "toolbar.fps_silence_time", 2.5, 2},
        // Colour words read back as signed numbers with their 32 bits.
        {c.chart.value_color, "chart.value_color", -1, -1},
        {c.chart.grid_color, "chart.grid_color", 1073741824, 0x40000000},
        {c.chart.prompt_color, "chart.prompt_color", 2147483647, 0x7FFFFFFF},
        {c.toolbar.fps_minmax_color, "toolbar.fps_minmax_color", -8421505,
         static_cast<int32_t>(0xFF7F7F7Fu)},
        {c.software_update.bvexa_version_build, "software_update.bvexa_version_build", 1582212073,
         1582212073},
    };
    for (const Case& k : cases) {
        // Exact equality is intended: a float default compares against its widened double, as
        // 0.35f reads 0.3499999940395355. GetInt truncates, so 2.5 gives 2 and 0.7 gives 0.
        EXPECT_EQ(k.var->Get(), k.value) << k.name;
        EXPECT_EQ(k.var->GetInt(), k.asInt) << k.name;
    }
}

TEST(AppConfig, EditorHintsAndDescriptions)
{
    struct Case {
        const char* path;
        const char* kind;  // null: no attribute record
        double minimum;
        double maximum;
        const wchar_t* description;
    };
    const Case cases[] = {
        {"chart.delay", nullptr, 0, 0,
         L"chart delay to hide flickering at the beginning in milliseconds"},
        {"chart.line_thickness", "float", 0, 10, L"chart line thickness in pixels"},
        {"chart.line_opacity", "integer", 0, 255, L"chart line opacity"},
        {"chart.sliding_speed", "float", 1, 10000, L"chart sliding speed in pixels per second"},
        {"chart.min_color", "color", 0, 0, L""},
        {"splitter.max_half_size", "float", 0, 10000, L""},
        {"server.trace_duration", "integer", 1, 600, L""},
        {"console.max_history", "integer", 0, 10000, L""},
        {"slide_time", "float", 0, 100, L"screen slide time in seconds"},
        {"animation_speed", "float", 0, 100, L"icons animation frame rate"},
        {"max_fps", nullptr, 0, 0, L""},
    };
    AppConfig c;
    // A null kind means the number has no attribute record at all. chart.delay has none yet still
    // carries a description, so the two are checked independently.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        IVar* var = Find(c, k.path);
        ASSERT_TRUE(var && var->AsNumber());
        EXPECT_EQ(var->GetDescription(), std::wstring(k.description));
        // AsNumber was asserted above, so the variable is a Number.
        const VarAttributes* attributes = static_cast<Number*>(var)->GetAttributes();
        if (!k.kind) {
            EXPECT_EQ(attributes, nullptr);
            continue;
        }
        ASSERT_NE(attributes, nullptr);
        EXPECT_EQ(attributes->kind, k.kind);
        EXPECT_EQ(attributes->minimum, k.minimum);
        EXPECT_EQ(attributes->maximum, k.maximum);
    }
    EXPECT_EQ(std::wstring(c.software_update.use_config_version->GetDescription()),
              L"enables using version from config-file for software update check, instead of "
              L"the version from binary");
}

// A settings file or the console may store any number; every use reads it within the limits
// of its declaration (a colour within the 32-bit words), one that is not finite as its default,
// while the stored value stays what was written.
TEST(AppConfig, EveryNumberIsReadWithinItsLimits)
{
    const double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double value;
        bool finite;
    };
    const Case cases[] = {
        {"NaN", kNaN, false},   {"infinity", kInf, false}, {"minus infinity", -kInf, false},
        {"1e300", 1e300, true}, {"-1e300", -1e300, true},
    };
    AppConfig c;
    std::vector<std::pair<std::string, Number*>> numbers;
    // Collects every declared number with its dotted path. A default breakdown entry's order_index
    // is then added, because the data file does not declare it as a setting.
    for (const Setting& s : SettingsOf(c)) {
        if (s.type != VarNumber) continue;
        numbers.emplace_back(s.section ? std::string(s.section) + "." + s.name : s.name,
                             static_cast<Number*>(s.pointer));
    }
    // Compared before order_index is appended, since the text count knows nothing of breakdown
    // entries.
    ASSERT_EQ(numbers.size(), DeclaredInTheDataFile().numbers);
    const AppConfig::BreakdownMetric entry;
    numbers.emplace_back("a breakdown entry's order_index", entry.order_index);

    for (const auto& [path, number] : numbers) {
        const double defaultValue = number->Get();
        const std::optional<Number::Limits>& limits = number->GetLimits();
        ASSERT_TRUE(limits.has_value()) << path;
        // The value used for a non-finite number must be that number's own default.
        EXPECT_EQ(limits->fallback, defaultValue) << path;
        for (const Case& k : cases) {
            SCOPED_TRACE(path + " = " + k.name);
            number->Set(k.value);
            const double read = number->GetInRange();
            ASSERT_TRUE(std::isfinite(read));
            EXPECT_GE(read, limits->minimum);
            EXPECT_LE(read, limits->maximum);
            // NaN and both infinities read as the default. 1e300 reads as the maximum and -1e300
            // as the minimum, since every limit lies well inside those.
            const double expected = !k.finite     ? defaultValue
                                    : k.value > 0 ? limits->maximum
                                                  : limits->minimum;
            EXPECT_EQ(read, expected);
            EXPECT_EQ(number->GetFloat(), static_cast<float>(read));
            EXPECT_EQ(number->GetInt64(), static_cast<int64_t>(read));
            // NaN never equals itself, so it is checked with isnan instead.
            EXPECT_TRUE(std::isnan(k.value) ? std::isnan(number->Get()) : number->Get() == k.value)
                << "the stored value is kept";
        }
        number->Set(defaultValue);
    }
}

TEST(AppConfig, DefaultHotkeysCarryTheirDescriptions)
{
    AppConfig c;
    // Six default hotkeys; Ctrl+N stands for them all, with its action and its description.
    EXPECT_EQ(c.hotkeys->GetChildCount(), 6u);
    auto* key = static_cast<String*>(c.hotkeys->Get("Ctrl+N", VarAny));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetValue(), L"actions.switch_profiled_ctx.run()");
    EXPECT_EQ(std::wstring(key->GetDescription()), L"Change Profiled GL Context");
}

TEST(AppConfig, SettingsWrittenFromTheDefaultsEqualTheGoldenFile)
{
    AppConfig c;
    const std::string saved = Saved(c);
    // The test skips after rewriting, so a freshly rewritten file never counts as a passing
    // comparison.
    if (std::getenv("VEXA_UPDATE_GOLDEN")) {
        WriteFileBytes(kGolden, saved);
        GTEST_SKIP() << "rewrote " << kGolden;
    }
    EXPECT_EQ(saved, ReadFileBytes(kGolden))
        << "after a deliberate schema change, rerun with VEXA_UPDATE_GOLDEN=1";
}

TEST(AppConfig, GoldenFileRunsInTheStockLuaInterpreter)
{
    TempDir dir;
    // Loads the golden file as plain Lua and asserts a sample: colours as signed integers, float
    // defaults at the precision the file writes them, array lengths, string keys, nested presets
    // and empty arrays.
    const std::string check = dir.Write("check.lua", R"lua(
dofile(arg[1])
assert(chart.value_color == -1 and chart.grid_color == 1073741824)
assert(#chart.colors == 9 and chart.colors[9] == 16750096)
assert(slide_time == 0.349999994 and chart.scale_transition_time == 0.6999999881)
assert(hotkeys["Ctrl+Shift+M"] == "switch_metric_set()")
assert(#breakdown_metrics == 10 and #breakdown_metrics[1].uris == 16)
assert(breakdown_metrics[1].uris[16] == "metric.cpu.processor_15_time")
assert(presets.android.charts[1][1].name == "Frame Time" and #presets.tcp.charts[2] == 0)
assert(title_prefix == "Brenmar(R) VEXA " and #console.history == 0)
)lua");
    // The script gets the golden path as arg[1]. A failed assert raises an error, which makes the
    // interpreter exit non-zero.
    ChildProcess lua({"lua5.3", check, kGolden}, VEXA_LUA_INTERPRETER);
    ASSERT_GT(lua.Pid(), 0);
    const int status = lua.Wait();
    // A crash or a signal fails here instead of yielding a meaningless exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AppConfig, GoldenFileLoadsBackIntoEverySetting)
{
    AppConfig c;
    // Each edit moves a different kind of setting off its default: a number, an array element, an
    // array's length, an entry removed from the front, a hotkey removed, and a bool.
    c.max_fps->SetInt(30);
    c.chart.colors->SetNumberAt(0, 7);
    c.console.history->Append(VarString);
    c.breakdown_metrics->PopFront();
    c.hotkeys->RemoveName("Ctrl+N");
    c.software_update.enabled->SetValue(false);
    ASSERT_TRUE(LoadConfigFile(c.root.table, kGolden.c_str()));
    // Saving again must reproduce the golden bytes, showing that the load restored every edited
    // value.
    EXPECT_EQ(Saved(c), ReadFileBytes(kGolden));
}

TEST(AppConfig, FileAddsNothingToLockedTablesButMayExtendHotkeysAndPresets)
{
    AppConfig c;
    ASSERT_TRUE(Load(c, R"lua(
chart = { foo = 1, delay = 7 }
bogus = { x = 1 }
undeclared = 3
hotkeys = { ["Ctrl+Q"] = "quit()"
}
presets = { usb = { charts = {} }, tcp = { charts = { { { uri = "metric.a", name = "A", extra = 1 } } } } }
breakdown_metrics = { { title = "Mine", colour = 3 } }
)lua"));
    // A declared key still loads into a locked table. The undeclared ones, whether inside a
    // section or at the top level, are dropped.
    EXPECT_EQ(c.chart.delay->GetInt(), 7);
    EXPECT_EQ(Find(c, "chart.foo"), nullptr);
    EXPECT_EQ(Find(c, "bogus"), nullptr);
    EXPECT_EQ(Find(c, "undeclared"), nullptr);
    const Declared declared = DeclaredInTheDataFile();
    EXPECT_EQ(c.root.table->GetChildCount(), declared.sections + declared.topLevel);

    // The open hotkeys table takes the new key and keeps the default Ctrl+N, which the file does
    // not name.
    EXPECT_EQ(TextAt(c, "hotkeys.Ctrl+Q"), L"quit()");
    EXPECT_EQ(TextAt(c, "hotkeys.Ctrl+N"), L"actions.switch_profiled_ctx.run()");
    // presets gains usb, and android stays although the file does not name it.
    ASSERT_NE(Find(c, "presets.usb.charts"), nullptr);
    EXPECT_NE(Find(c, "presets.android.charts"), nullptr);

    // Entry tables keep their declared keys only.
    Array* charts = static_cast<Array*>(Find(c, "presets.tcp.charts"));
    ASSERT_EQ(charts->Count(), 1u);
    // Wrapping the loaded entry gives typed access to its declared fields.
    AppConfig::ChartMetric metric(charts->ArrayAt(0)->TableAt(0));
    EXPECT_EQ(metric.uri->GetValue(), L"metric.a");
    EXPECT_EQ(metric.table->Get("extra", VarAny), nullptr);
    ASSERT_EQ(c.breakdown_metrics->Count(), 1u);
    AppConfig::BreakdownMetric breakdown(c.breakdown_metrics->TableAt(0));
    EXPECT_EQ(breakdown.title->GetValue(), L"Mine");
    EXPECT_EQ(breakdown.table->Get("colour", VarAny), nullptr);
}

TEST(AppConfig, EntryWrappersKeepLoadedValuesAndLockTheEntry)
{
    Table loaded;  // as a settings file leaves a new chart entry: unlocked, with a stray key
    loaded.SetString("uri", L"metric.b");
    loaded.AddNumber("stray", 1);
    // Wrapping a table it does not own keeps the loaded uri, supplies the missing name as an empty
    // string, and locks the table.
    AppConfig::ChartMetric metric(&loaded);
    EXPECT_EQ(metric.uri->GetValue(), L"metric.b");
    EXPECT_EQ(metric.name->GetValue(), L"");
    EXPECT_TRUE(loaded.IsLocked());
    EXPECT_FALSE(metric.owned);

    // A default-built entry owns a new locked table with six declared keys and an empty uris
    // array.
    AppConfig::BreakdownMetric fresh;
    ASSERT_TRUE(fresh.owned);
    EXPECT_TRUE(fresh.table->IsLocked());
    EXPECT_EQ(fresh.table->GetChildCount(), 6u);
    EXPECT_EQ(fresh.uris->Count(), 0u);
}

// A settings file with the user's own hotkeys and the version settings given.
std::string UpgradeFile(int major, int minor, int build, const char* lastRunVersion)
{
    // Lua text for a settings file: the hotkeys replace Ctrl+N's default with mine() and add
    // Ctrl+Q.
    return "software_update = { bvexa_version_major = " + std::to_string(major) +
           ", bvexa_version_minor = " + std::to_string(minor) +
           ", bvexa_version_build = " + std::to_string(build) + " }\n" + "last_run_version = \"" +
           lastRunVersion + "\"\n" +
           "hotkeys = { [\"Ctrl+N\"] = \"mine()\", [\"Ctrl+Q\"] = \"quit()\" }\n";
}

TEST(AppConfig, HotkeyUpgradeRunsOnlyForOlderFilesNotYetUpgraded)
{
    struct Case {
        const char* name;
        int major;
        int minor;
        int build;
        const char* lastRunVersion;
        bool resets;
    };
    // From these cases, Ctrl+N is reset only when the stored version is below 20.1 build
    // 1582212073 and last_run_version does not already name this build. For example, 20.0 with a
    // last run of 1582212000 resets, but 20.0 with a last run of 1582212073 keeps mine(). A newer
    // major resets nothing, even with minor 0.
    const Case cases[] = {
        {"older major", 19, 9, 1700000000, "", true},
        {"minor 0", 20, 0, 1700000000, "", true},
        {"last older build", 20, 1, 1582212072, "", true},
        {"run by an older build", 20, 0, 0, "1582212000", true},
        {"this build", 20, 1, 1582212073, "", false},
        {"newer minor", 20, 2, 0, "", false},
        {"newer major, minor 0", 21, 0, 0, "", false},
        {"already upgraded", 20, 0, 0, "1582212073", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AppConfig c;
        ASSERT_TRUE(Load(c, UpgradeFile(k.major, k.minor, k.build, k.lastRunVersion)));
        UpgradeHotkeyDefaults(c);
        EXPECT_EQ(TextAt(c, "hotkeys.Ctrl+N"),
                  k.resets ? L"actions.switch_profiled_ctx.run()" : L"mine()");
        EXPECT_EQ(TextAt(c, "hotkeys.Ctrl+Q"), L"quit()");
        // Whether or not it resets, the upgrade records this build as the last run and leaves the
        // stored major version as loaded.
        EXPECT_EQ(c.last_run_version->GetValue(), kAppBuildVersion);
        EXPECT_EQ(c.software_update.bvexa_version_major->GetInt(), k.major);
    }
}

TEST(AppConfig, HotkeyEditsAfterTheUpgradeSurviveTheNextStart)
{
    TempDir dir;
    // The first start resets Ctrl+N and saves the file with the new last_run_version. The second
    // start sees the same old minor version, but it must skip the reset, so the user's edit
    // survives.
    const std::string path = dir.Write("VexaOrvella.cfg", UpgradeFile(20, 0, 0, ""));
    {
        AppConfig first;
        ASSERT_TRUE(LoadConfigFile(first.root.table, path.c_str()));
        UpgradeHotkeyDefaults(first);
        ASSERT_EQ(TextAt(first, "hotkeys.Ctrl+N"), L"actions.switch_profiled_ctx.run()");
        first.hotkeys->SetString("Ctrl+N", L"edited()");
        ASSERT_TRUE(SaveConfigFile(first.root.table, path.c_str()));
    }
    AppConfig second;
    ASSERT_TRUE(LoadConfigFile(second.root.table, path.c_str()));
    // The stored version is still old, so only last_run_version can stop a second reset.
    ASSERT_EQ(second.software_update.bvexa_version_minor->GetInt(), 0);
    UpgradeHotkeyDefaults(second);
    EXPECT_EQ(TextAt(second, "hotkeys.Ctrl+N"), L"edited()");
}

}  // namespace

#pragma once
// The desktop program's settings: one record with a typed pointer per setting over a tree of
// locked section tables, declared in settings/AppConfig.def. Code reads a setting through its
// pointer at the moment of use (TheAppConfig.chart.delay->GetInRange(),
// TheAppConfig.toolbar.height-> GetFloat()), so that values loaded from the settings file or edited
// at run time are always the ones seen; a number is read within the limits its declaration gives
// (Get() is the stored value, for the file and the editors).
//
// TheAppConfig is built by a static initialiser and destroyed at exit; neither reads the
// message catalogue.
#include "config/Array.h"
#include "config/CfgBool.h"
#include "config/Number.h"
#include "config/String.h"
#include "config/Table.h"

#include <cstdint>
#include <memory>

struct AppConfig {
    // A table of the tree, owned only when the record had to create it (the root).
    struct TableRef {
        Config::Table* table = nullptr;
        std::unique_ptr<Config::Table> owned;

        // Takes the given table, or creates and owns one; locked either way.
        void Attach(Config::Table* given);
    };

    // One metric of a saved chart (the arrays of presets.<kind>.charts).
    struct ChartMetric : TableRef {
        // Wraps the entry table, or a new owned one, and declares both texts empty.
        explicit ChartMetric(Config::Table* entry = nullptr);
        Config::String* uri = nullptr;
        Config::String* name = nullptr;
    };

    // One group of breakdown_metrics that the metric list folds into one row.
    struct BreakdownMetric : TableRef {
        explicit BreakdownMetric(Config::Table* entry = nullptr);
        Config::String* title = nullptr;
        Config::String* group = nullptr;
        Config::Number* order_index = nullptr;
        Config::CfgBool* stacked = nullptr;
        Config::CfgBool* summed_maximum = nullptr;
        Config::Array* uris = nullptr;
    };

    TableRef root;

#define APP_SECTION(name) struct Section_##name : TableRef {
#define APP_END_SECTION(name)                                                                      \
    }                                                                                              \
    name;
#define APP_TOP_LEVEL
#define APP_END_TOP_LEVEL
#define APP_NUMBER(name, defaultValue, hint, description) Config::Number* name = nullptr;
#define APP_BOOL(name, defaultValue, description) Config::CfgBool* name = nullptr;
#define APP_STRING(name, defaultValue, description) Config::String* name = nullptr;
#define APP_ARRAY(name, init) Config::Array* name = nullptr;
#define APP_TABLE(name, init) Config::Table* name = nullptr;
#include "settings/AppConfig.def"

    // Builds the whole tree into the given root, or into a new root the record owns.
    explicit AppConfig(Config::Table* rootTable = nullptr);
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;
    // Sections first (borrowed), then an owned root with the whole tree.
    ~AppConfig() = default;

    // Editor kind "float" with the range, then the description when one is given.
    static void SetRange(Config::Number* var, const wchar_t* description, double minimum,
                         double maximum);
};

// The default of chart.colors: 0xBBGGRR, no alpha.
inline constexpr uint32_t kDefaultChartColors[] = {0x10FF10, 0x10F6FC, 0x1004AB, 0xF1FF10, 0xFF10A4,
                                                   0x2163DF, 0x72C040, 0x935CA4, 0xFF9610};

// Fillers of newly created containers.
void InitChartColors(Config::Array& colors);
// Sets the six default hotkeys with their descriptions; other keys are left alone.
void InitDefaultHotkeys(Config::Table& hotkeys);
void InitPresets(Config::Table& presets);
void InitBreakdownMetrics(Config::Array& metrics);

// This build's number, which last_run_version holds once this build has started.
inline constexpr wchar_t kAppBuildVersion[] = L"1582212073";

// Gives a settings file written by an older version the default hotkeys, once: the upgrade is
// skipped when last_run_version already holds this build's number, and is recorded by setting
// it. Called right after the settings file is loaded, before anything else writes
// last_run_version.
void UpgradeHotkeyDefaults(AppConfig& config);

extern AppConfig TheAppConfig;

inline void UpgradeHotkeyDefaults()
{
    UpgradeHotkeyDefaults(TheAppConfig);
}

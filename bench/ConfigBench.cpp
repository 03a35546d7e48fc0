// Costs of the configuration tree on the paths the programs take often: a setting changed
// with listeners, a text read as UTF-8, a script reading settings through "cfg", and the
// settings file written and read at exit and start, also with one very large table.
#include "config/Config.h"
#include "config/ConfigFile.h"
#include "config/LuaConfBinding.h"
#include "config/MessageCatalogue.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Config;

namespace {

struct NullListener : IConfVarListener {
    void OnValueChanged(IVar*) override {}
    void OnAttributesChanged(IVar*) override {}
    void OnVarDestroyed(IVar*) override {}
};

// A settings-like tree: 10 sections of 30 settings of every scalar kind plus one array.
void BuildSettings(Table& root)
{
    for (int s = 0; s < 10; ++s) {
        Table* section = root.AddTable(("section_" + std::to_string(s)).c_str());
        for (int i = 0; i < 10; ++i) {
            section->AddNumber(("number_" + std::to_string(i)).c_str(), 0.35f * i);
            section->AddBool(("flag_" + std::to_string(i)).c_str(), i % 2 == 0);
            section->AddString(("text_" + std::to_string(i)).c_str(), L"some text \u00e4");
        }
        Array* colors = section->AddArray("colors");
        colors->Resize(8, VarNumber);
    }
}

void BM_NumberSetWithListeners(benchmark::State& state)
{
    Table root;
    Table* section = root.AddTable("section");
    Number* number = section->AddNumber("value", 0);
    NullListener deep, direct;
    root.Subscribe(&deep, true);
    section->Subscribe(&deep, true);
    number->Subscribe(&direct);
    double value = 0;
    for (auto _ : state) number->Set(value += 1.0);
}
BENCHMARK(BM_NumberSetWithListeners);

void BM_CatalogueTextAsUtf8(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(g_strOrv.transport.conn_timeout->GetUtf8());
}
BENCHMARK(BM_CatalogueTextAsUtf8);

void BM_LuaReadThroughCfg(benchmark::State& state)
{
    Table root;
    root.AddTable("server")->AddNumber("port", 27072);
    lua_State* L = luaL_newstate();
    luaT_registerconf(L, "cfg", &root);
    luaL_loadstring(L, "return cfg.server.port");
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_call(L, 0, 1);
        lua_pop(L, 1);
    }
    lua_close(L);
}
BENCHMARK(BM_LuaReadThroughCfg);

void BM_SaveAndLoadSettings(benchmark::State& state)
{
    Table root;
    BuildSettings(root);
    char path[] = "/tmp/vexa-bench-XXXXXX";
    const int fd = mkstemp(path);
    close(fd);
    for (auto _ : state) {
        SaveConfigFile(&root, path);
        LoadConfigFile(&root, path);
    }
    unlink(path);
}
BENCHMARK(BM_SaveAndLoadSettings)->Unit(benchmark::kMicrosecond);

// One table of n entries in the file, loaded into a table that accepts new names: every entry
// is created as it is copied in.
void BM_LoadLargeTable(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    std::string text = "presets = {\n";
    for (int i = 0; i < count; ++i) text += "  entry_" + std::to_string(i) + " = 1,\n";
    text += "};\n";
    char path[] = "/tmp/vexa-bench-XXXXXX";
    const int fd = mkstemp(path);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) state.SkipWithError("cannot write the settings file");
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<Table>();
        root->AddTable("presets");
        state.ResumeTiming();
        if (!LoadConfigFile(root.get(), path)) state.SkipWithError("load failed");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    unlink(path);
}
BENCHMARK(BM_LoadLargeTable)
    ->Arg(12'500)
    ->Arg(25'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A two-line file that doubles a string 31 times: the loader's memory bound ends it. Run alone
// under /usr/bin/time -v for the peak.
void BM_LoadMemoryHungryFile(benchmark::State& state)
{
    const std::string text = "s = 'x'\nfor i = 1, 31 do s = s .. s end\n";
    char path[] = "/tmp/vexa-bench-XXXXXX";
    const int fd = mkstemp(path);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) state.SkipWithError("cannot write the settings file");
    Table root;
    root.SetLocked(true);  // as the programs' settings: the string is not taken in
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) benchmark::DoNotOptimize(LoadConfigFile(&root, path));
    if (!quiet) state.SkipWithError("cannot silence standard error");
    unlink(path);
}
BENCHMARK(BM_LoadMemoryHungryFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

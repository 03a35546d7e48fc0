// Runs arbitrary bytes as the settings file of a locked schema like the desktop program's (one
// table open to new names), then checks what the writer makes of the result: a saved file
// always loads, and after one round (which rounds numbers to ten digits and turns -0 into 0)
// saving what was loaded gives the same bytes again.
#include "config/Config.h"
#include "config/ConfigFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace Config;

std::unique_ptr<Table> MakeSchema()
{
    auto root = std::make_unique<Table>();
    root->AddNumber("max_fps", 60);
    root->AddBool("vsync", true);
    root->AddString("server", L"127.0.0.1");
    root->AddArray("colors", [](Array& a) {
        a.Resize(2, VarNumber);
        a.SetNumberAt(0, 1113872);
        a.SetStringAt(1, L"red");
    });
    Table* section = root->AddTable("window", [](Table& t) {
        t.AddNumber("width", 1280);
        t.AddArray("recent", [](Array& a) { a.Resize(1, VarString); });
    });
    section->SetLocked(true);
    root->AddTable("presets");  // stays open to the file's names
    root->SetLocked(true);
    return root;
}

std::string g_path;

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Saves the tree and returns the file's bytes.
std::string Saved(Table& root)
{
    if (!SaveConfigFile(&root, g_path.c_str())) std::abort();
    return ReadAll(g_path);
}

// Loads the file last saved into a fresh schema and saves it again.
std::string Reloaded()
{
    std::unique_ptr<Table> root = MakeSchema();
    if (!LoadConfigFile(root.get(), g_path.c_str())) std::abort();
    return Saved(*root);
}

std::string g_folder;

void RemoveFolder()
{
    for (const char* name : {"/settings.cfg", "/settings.cfg.bak"})
        std::remove((g_folder + name).c_str());
    rmdir(g_folder.c_str());
}

}  // namespace

// The file is written and replaced (with fsync) for every input: in memory when possible.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/vexa-settings-fuzz-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    g_folder = folder;
    g_path = folder + "/settings.cfg";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteAll(g_path, data, size)) std::abort();
    {
        std::unique_ptr<Table> root = MakeSchema();
        LoadConfigFile(root.get(), g_path.c_str());
        Saved(*root);
    }
    Reloaded();
    const std::string second = ReadAll(g_path);
    if (Reloaded() != second) std::abort();
    std::remove((g_path + ".bak").c_str());
    return 0;
}

/*
 * Checks the temporary-folder helper through the paths it hands out. All names share one private
 * folder, a single file can be removed early, and the folder goes away when its owner is
 * destroyed. A separate call removes every live folder beforehand, for programs that end without
 * running destructors.
 */
#include "Utils/TempFolder.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(TempFolder, MadeOnFirstUsePrivateAndRemovedWithItsFiles)
{
    std::string folder;
    {
        TempFolder temp;
        const std::string file = temp.File("applist.txt");
        ASSERT_FALSE(file.empty());
        folder = fs::path(file).parent_path().string();
        EXPECT_EQ(temp.File("other"), folder + "/other");  // one folder for every file
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        // Only the owner may read, write or enter the folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::ofstream(file) << "listed";
        std::ofstream(temp.File("other")) << "icons";
        TempFolder::Remove(file);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::exists(folder + "/other"));
    }
    EXPECT_FALSE(fs::exists(folder));
}

// A program that leaves with _exit runs no destructor: it removes the folders beforehand.
TEST(TempFolder, QuickExitRemovesEveryLiveFolder)
{
    TempDir tmp;
    // TMPDIR points at an empty scratch folder, so emptiness reflects only these helpers' folders.
    ScopedEnv tmpdir("TMPDIR", tmp.Path().c_str());
    auto first = std::make_unique<TempFolder>();
    auto second = std::make_unique<TempFolder>();
    std::ofstream(first->File("a")) << "a";
    second->File("b");
    EXPECT_FALSE(fs::is_empty(tmp.Path()));
    TempFolder::RemoveAllBeforeQuickExit();
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    first.reset();  // and the owners may still go later
    second.reset();
}

}  // namespace

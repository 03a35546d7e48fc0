#include "Utils/TempFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::ofstream(file) << "listed";
        std::ofstream(temp.File("other")) << "icons";
        TempFolder::Remove(file);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_TRUE(fs::exists(folder + "/other"));
    }
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace

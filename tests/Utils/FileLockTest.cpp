#include "Utils/FileLock.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(FileLockTest, ExclusiveLockHandsItsDescriptorToOneStream)
{
    TempDir temp;
    const std::string path = temp.File("deep/er/state.txt");
    auto writerLock = OS_UTILS::CreateFileLock(path, false, true);
    ASSERT_NE(writerLock, nullptr);  // the folders were made
    EXPECT_EQ(OS_UTILS::CreateFileLock(path, false, false), nullptr);
    {
        auto writer = writerLock->OpenWriter();
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writerLock->OpenReader(), nullptr);  // the descriptor was taken over
        fputs("saved", writer->GetFile());
        EXPECT_EQ(OS_UTILS::CreateFileLock(path, false, false), nullptr);
    }  // closing the stream releases the lock
    auto readerLock = OS_UTILS::CreateFileLock(path, false, false);
    ASSERT_NE(readerLock, nullptr);
    // A writer refused by a held lock must not have emptied the file.
    EXPECT_EQ(OS_UTILS::CreateFileLock(path, true, true), nullptr);
    auto reader = readerLock->OpenReader();
    ASSERT_NE(reader, nullptr);
    char text[16] = {};
    EXPECT_EQ(fread(text, 1, sizeof(text), reader->GetFile()), 5u);
    EXPECT_STREQ(text, "saved");
}

TEST(FileLockTest, UnopenablePathGivesNull)
{
    TempDir temp;
    temp.Write("file", "");
    EXPECT_EQ(OS_UTILS::CreateFileLock(temp.File("file/sub/x"), false, true), nullptr);
    EXPECT_EQ(OS_UTILS::CreateFileLock(temp.File("missing/x"), false, false), nullptr);
}

}  // namespace

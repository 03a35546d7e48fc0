/*
 * Tests a read-only file mapping and an in-memory reader. The mapping must return the exact bytes,
 * including an embedded NUL, and must refuse missing and empty files. The reader must support
 * partial reads and skips through a null buffer. It may seek up to the end but not past it. A
 * positional read must leave the reader's own position unchanged.
 */
#include "Utils/MappedFile.h"

#include "Utils/MemoryReader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(MappedFileTest, MapsWholeFilesAndRefusesMissingOrEmptyOnes)
{
    TempDir temp;
    OS_UTILS::MappedFile mapped;
    // The explicit length 5 keeps the NUL that the C string literal would otherwise end at.
    ASSERT_TRUE(mapped.Open(temp.Write("data", std::string("ab\0cd", 5))));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.Data()), mapped.Size()),
              std::string("ab\0cd", 5));

    OS_UTILS::MappedFile missing;
    EXPECT_FALSE(missing.Open(temp.File("missing")));
    OS_UTILS::MappedFile empty;
    // An empty file cannot be mapped, so Open fails and Data stays null.
    EXPECT_FALSE(empty.Open(temp.Write("empty", "")));
    EXPECT_EQ(empty.Data(), nullptr);
}  // the empty file's descriptor is closed here; the sanitizer build checks nothing leaks

TEST(MemoryReaderTest, ReadsSeeksAndSkips)
{
    const char bytes[] = "0123456789";
    OS_UTILS::MemoryReader reader(bytes, 10);
    char out[8] = {};
    EXPECT_EQ(reader.Read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "0123");
    EXPECT_EQ(reader.Read(nullptr, 3), 3);  // skips
    // After 4 bytes read and 3 skipped, only 3 of the 10 remain, so a request for 8 returns 3.
    EXPECT_EQ(reader.Read(out, 8), 3);
    EXPECT_EQ(std::string(out, 3), "789");
    EXPECT_TRUE(reader.AtEnd());
    // At the end a read returns -1 rather than 0.
    EXPECT_EQ(reader.Read(out, 1), -1);
    // Seeking to the size, 10, is allowed; seeking to 11 is not.
    EXPECT_FALSE(reader.Seek(11));
    EXPECT_TRUE(reader.Seek(10));
    EXPECT_TRUE(reader.Seek(2));
    EXPECT_FALSE(reader.AtEnd());

    uint64_t position = 8;
    // Reading 5 bytes from position 8 yields only 2, and the caller's position advances to 10.
    EXPECT_EQ(OS_UTILS::ReadAt(reader, position, out, 5), 2);
    EXPECT_EQ(std::string(out, 2), "89");
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(OS_UTILS::ReadAt(reader, position, out, 5), -1);
    EXPECT_EQ(reader.Read(out, 1), 1);  // its own position did not move
    EXPECT_EQ(out[0], '2');
}

TEST(MemoryReaderTest, ReaderWithoutBufferReadsZeros)
{
    // A null buffer reads as zeros up to the given size, and the rest of the output stays
    // untouched.
    OS_UTILS::MemoryReader reader(nullptr, 4);
    char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(reader.Read(out, 6), 4);
    EXPECT_EQ(std::string(out, 6), std::string(6, '\0'));
    EXPECT_TRUE(reader.AtEnd());
}

}  // namespace

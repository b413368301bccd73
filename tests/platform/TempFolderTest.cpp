/*
 * Tests TempFolder, which hands out one per-process directory with mode 0700 and a trailing '/'.
 * It creates empty, uniquely named files inside that directory, and after Remove deletes the
 * directory and its contents, the next Path call makes a new one.
 */
#include "TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(TempFolder, IsPrivateToTheUserAndMadeFreshAfterRemoval)
{
    const std::string folder = TempFolder::Path();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the permission bits are compared, and lstat means a symbolic link in place of the
    // folder would fail the S_ISDIR check.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(TempFolder::Path(), folder) << "one folder per process";

    const std::string file = TempFolder::CreateUniqueFile("ZUPEmail");
    TempFolder::Remove();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(file));
    const std::string fresh = TempFolder::Path();
    EXPECT_NE(fresh, folder);
    EXPECT_TRUE(fs::is_directory(fresh));
}

TEST(TempFolder, UniqueFilesAreNewEmptyAndInsideTheFolder)
{
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::string file = TempFolder::CreateUniqueFile("ZUPEmail");
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.rfind(TempFolder::Path() + "ZUPEmail", 0), 0u) << file;
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        names.insert(file);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST(TempFolder, APrefixCannotLeadOutOfTheFolder)
{
    // A prefix with a parent-directory step gets no file at all; the empty string is the failure
    // result.
    EXPECT_EQ(TempFolder::CreateUniqueFile("../escape"), "");
}

} // namespace

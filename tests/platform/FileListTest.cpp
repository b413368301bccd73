/*
 * Checks that BCFileListVector::AddFile turns a folder into the regular files below it, and a
 * single path into itself or nothing. Each test builds a tree inside a fresh temporary folder.
 * Listed adds one path to an empty list and returns the entries relative to that folder. The
 * expected order puts a folder's own files, sorted by name, before the contents of its subfolders,
 * and those subfolders are also taken by name.
 */
#include "BCFileListVector.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class FileListTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const
    {
        return m_root.path().toStdString() + "/" + relative;
    }
    void MakeFile(const std::string& relative) const
    {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        // The file's own relative path is written as its contents, so every made file is a
        // non-empty regular file.
        std::ofstream(Path(relative)) << relative;
    }
    // When added is given, it receives AddFile's return value, so a test can compare it with the
    // number of entries.
    std::vector<std::string> Listed(const std::string& path, int* added = nullptr) const
    {
        BCFileListVector list;
        const int count = list.AddFile(path);
        if (added != nullptr)
            *added = count;
        std::vector<std::string> relative;
        // Paths are made relative to the temporary root, so the expected lists do not depend on
        // where the folder was created.
        for (const BCFileDescription& entry : list.Entries())
            relative.push_back(
                fs::path(entry.GetFullPathName()).lexically_relative(m_root.path().toStdString()).string());
        EXPECT_EQ(list.GetCount(), static_cast<int>(relative.size()));
        return relative;
    }

    // QTemporaryDir deletes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir m_root;
};

TEST_F(FileListTest, AFolderGivesEveryRegularFileBelowItFoldersFilesFirst)
{
    for (const char* file : {"drop/b.txt", "drop/a.txt", "drop/.hidden", "drop/sub/d.bin", "drop/sub/c.bin",
                             "drop/sub/deeper/e", "drop/aa/f", "outside/secret"})
        MakeFile(file);
    fs::create_directories(Path("drop/empty"));
    // Neither symlinked folder may be followed: the first would bring in outside/secret, and the
    // second points back at drop and would recurse without end.
    fs::create_directory_symlink(Path("outside"), Path("drop/link-to-folder"));
    fs::create_directory_symlink(Path("drop"), Path("drop/sub/loop"));
    // A symlink to a file is listed under the link's own name, not its target. The dangling link,
    // the FIFO and the empty folder each add nothing.
    fs::create_symlink(Path("outside/secret"), Path("drop/link-to-file"));
    fs::create_symlink(Path("nowhere"), Path("drop/dangling"));
    ASSERT_EQ(::mkfifo(Path("drop/pipe").c_str(), 0600), 0);

    int added = 0;
    EXPECT_EQ(
        Listed(Path("drop"), &added),
        (std::vector<std::string>{"drop/.hidden", "drop/a.txt", "drop/b.txt", "drop/link-to-file",
                                  "drop/aa/f", "drop/sub/c.bin", "drop/sub/d.bin", "drop/sub/deeper/e"}));
    EXPECT_EQ(added, 8);
}

TEST_F(FileListTest, APathThatIsNoFolderGivesItselfOrNothing)
{
    MakeFile("one.txt");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(Listed(Path("one.txt")), std::vector<std::string>{"one.txt"});
    for (const char* nothing : {"missing", "pipe", ""}) {
        int added = -1;
        // The empty case passes an empty string as it is. Joined to the root it would name the
        // temporary folder itself, which has files. added starts at -1, so the check proves
        // AddFile wrote a 0.
        EXPECT_TRUE(Listed(nothing[0] ? Path(nothing) : std::string(), &added).empty()) << nothing;
        EXPECT_EQ(added, 0);
    }
    EXPECT_TRUE(Listed("/dev/null").empty()) << "a device is not a file to attach";
}

} // namespace

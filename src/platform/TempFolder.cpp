#include "TempFolder.h"

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {
// Made before and gone after the plug-in's application object, which removes the folder from its
// destructor; a string left on the heap would be lost when the plug-in unloads.
__attribute__((init_priority(1000))) std::string gFolder;

std::string& Folder()
{
    return gFolder;
}

std::string MakeFolder()
{
    std::string pattern =
        (std::filesystem::path(QDir::tempPath().toStdString()) / "zupemail-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp creates the folder exclusively with mode 0700.
    if (::mkdtemp(buffer.data()) == nullptr)
        return {};
    return std::string(buffer.data()) + "/";
}
} // namespace

std::string TempFolder::Path()
{
    std::string& folder = Folder();
    if (folder.empty())
        folder = MakeFolder();
    return folder;
}

std::string TempFolder::CreateUniqueFile(const std::string& prefix)
{
    const std::string folder = Path();
    if (folder.empty() || prefix.find('/') != std::string::npos)
        return {};
    std::string pattern = folder + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemp opens with O_CREAT | O_EXCL: an existing name, a symbolic link included, fails.
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return buffer.data();
}

void TempFolder::Remove()
{
    std::string& folder = Folder();
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

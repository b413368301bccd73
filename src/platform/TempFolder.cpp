#include "TempFolder.h"

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {
// Never destroyed: the plug-in removes the folder from its own static destructor, which may
// run after this function's statics are gone.
std::string& Folder()
{
    static std::string& folder = *new std::string;
    return folder;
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

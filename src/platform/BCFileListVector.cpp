/*
 * Collects regular files for a path: a file is appended as it is, and a folder is walked in path
 * order, its own files first, then each sub-folder in turn.
 */
#include "BCFileListVector.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

int BCFileListVector::AddFile(const std::string& path)
{
    const std::size_t before = m_entries.size();
    std::error_code error;
    // A failed status is neither file nor folder, so a missing path appends nothing and returns 0.
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status))
        AddFolder(path);
    else if (fs::is_regular_file(status))
        m_entries.emplace_back(path);
    return static_cast<int>(m_entries.size() - before);
}

void BCFileListVector::AddFolder(const std::string& folder)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    // A read error stops the listing of this folder and keeps the entries read so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    std::vector<std::string> subFolders;
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_regular_file(error))
            m_entries.emplace_back(entry.path().string());
        else if (entry.is_directory(error) && !entry.is_symlink(error))
            subFolders.push_back(entry.path().string());
    }
    for (const std::string& subFolder : subFolders)
        AddFolder(subFolder);
}

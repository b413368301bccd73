#pragma once
// The files a path stands for: a file itself, or every regular file under a folder, sub-folders
// included. Folders reached through symbolic links are not entered (no loops, nothing outside
// what was dropped); a symbolic link to a regular file counts as that file. Folders that cannot
// be read are passed over.

#include <string>
#include <vector>

class BCFileDescription {
public:
    explicit BCFileDescription(std::string fullPath) : m_fullPath(std::move(fullPath)) {}
    const std::string& GetFullPathName() const { return m_fullPath; }

private:
    std::string m_fullPath;
};

class BCFileListVector {
public:
    // Appends the files the path stands for: those of one folder in name order, each
    // sub-folder's after its own folder's. Returns how many were appended.
    int AddFile(const std::string& path);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::vector<BCFileDescription>& Entries() const { return m_entries; }

private:
    void AddFolder(const std::string& folder);

    std::vector<BCFileDescription> m_entries;
};

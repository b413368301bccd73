#pragma once
// The plug-in's private temporary folder: made afresh for each process (mode 0700, under the
// system temporary directory) and removed with its contents at unload, so that no file of an
// earlier run or another user is ever met. Files are created exclusively, never through a
// symbolic link.

#include <string>

class TempFolder {
public:
    // The folder with a trailing '/', made on first use; empty when it cannot be made.
    static std::string Path();
    // Creates a new empty file "<folder>/<prefix>XXXXXX"; empty when it cannot.
    static std::string CreateUniqueFile(const std::string& prefix);
    // Removes the folder and what it holds; the next Path() makes a new one.
    static void Remove();
};

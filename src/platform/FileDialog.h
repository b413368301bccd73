#pragma once
// The file-open dialog behind one seam: batch runs answer Cancel, tests install a handler.

#include "WindowTypes.h"

#include <functional>
#include <string>
#include <vector>

// filter in the "Name (*.ext)|*.ext||" form. Returns the chosen paths, none when cancelled or
// when the owner window closed meanwhile. Modal over the owner only (see ModalLoop).
std::vector<std::string> GetOpenFileNames(HWND owner, const std::string& filter);

// Converts "All Files (*.*)|*.*||" to Qt's "All Files (*)".
std::string ToQtFilter(const std::string& filter);

using FileDialogHandler = std::function<std::vector<std::string>(HWND owner, const std::string& filter)>;
void SetFileDialogHandler(FileDialogHandler handler);

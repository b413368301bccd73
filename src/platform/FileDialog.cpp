/*
 * Shows the file-open dialog, hands the request to a test handler, or answers with no paths in
 * batch runs or when the owner window is gone. ToQtFilter turns the filter's bar-separated name
 * and pattern pairs into Qt's filter string.
 */
#include "FileDialog.h"

#include "BatchMode.h"
#include "CWnd.h"
#include "ModalLoop.h"

#include <QFileDialog>
#include <QStringList>

namespace {
FileDialogHandler& HandlerSlot()
{
    // Empty until SetFileDialogHandler installs one, and while it is empty the real dialog is
    // shown.
    static FileDialogHandler handler;
    return handler;
}

// "*.*" matches every file there, "*" here; patterns are separated by spaces, not ";".
std::string QtPattern(const std::string& patterns)
{
    std::string out;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns.compare(i, 3, "*.*") == 0) {
            out += '*';
            i += 2;
        } else {
            out += patterns[i] == ';' ? ' ' : patterns[i];
        }
    }
    return out;
}
} // namespace

std::string ToQtFilter(const std::string& filter)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The text after the last bar is never kept, so a trailing "||" yields one empty field, and
    // that empty field ends the pairs below.
    for (std::size_t bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', start)) {
        fields.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::string result;
    for (std::size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        std::string name = fields[i];
        // Qt adds the pattern list itself, so a " (...)" already in the name is cut: "All Files
        // (*.*)" becomes "All Files".
        const std::size_t open = name.find(" (");
        if (open != std::string::npos)
            name.erase(open);
        if (!result.empty())
            result += ";;";
        result += name + " (" + QtPattern(fields[i + 1]) + ")";
    }
    return result;
}

void SetFileDialogHandler(FileDialogHandler handler)
{
    HandlerSlot() = std::move(handler);
}

std::vector<std::string> GetOpenFileNames(HWND owner, const std::string& filter)
{
    CWnd* const window = CWnd::FromHandle(owner);
    if (owner != nullptr && window == nullptr)
        return {};
    if (const FileDialogHandler& handler = HandlerSlot()) {
        // Registered for the handler's call, so the owner counts as running a modal loop while a
        // test answers, as it does with the real dialog.
        const ModalLoop answeredInPlace(window);
        return handler(owner, filter);
    }
    if (IsBatchMode())
        return {};
    QFileDialog dialog(window != nullptr ? window->GetWidget() : nullptr, QString(), QString(),
                       QString::fromStdString(ToQtFilter(filter)));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    ModalLoop loop(window);
    std::vector<std::string> paths;
    if (loop.Exec(dialog, QDialog::Rejected) == QDialog::Accepted)
        for (const QString& path : dialog.selectedFiles())
            paths.push_back(path.toStdString());
    return paths;
}

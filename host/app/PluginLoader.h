#pragma once
// Loads libZUPEmail.so at run time and resolves its four functions, and the optional ones for
// drafts when it has them.

#include <QLibrary>
#include <QString>
#include <zupemail/zupemail.h>

class PluginLoader {
public:
    // The plug-in next to the host's executable, else where an installation puts it.
    static QString DefaultPath();

    bool Load(const QString& path, QString* error);
    // Runs the plug-in's unload now, while the application still exists: windows still open are
    // destroyed and their files removed.
    void Unload();

    InitZUPEmailFunction InitZUPEmail = nullptr;
    OpenSendMailDialogFunction OpenSendMailDialog = nullptr;
    AddUsersDetailsFunction AddUsersDetails = nullptr;
    CloseZUPEmailFunction CloseZUPEmail = nullptr;
    // All three, or none for a plug-in that keeps no drafts.
    CountZUPEmailDraftsFunction CountZUPEmailDrafts = nullptr;
    ReopenZUPEmailDraftsFunction ReopenZUPEmailDrafts = nullptr;
    DiscardZUPEmailDraftsFunction DiscardZUPEmailDrafts = nullptr;
    OpenZUPEmailOutboxItemFunction OpenZUPEmailOutboxItem = nullptr;
    bool HasDrafts() const { return CountZUPEmailDrafts && ReopenZUPEmailDrafts && DiscardZUPEmailDrafts; }

private:
    QLibrary m_library;
};

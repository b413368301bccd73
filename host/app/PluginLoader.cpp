/*
 * Finds and loads the e-mail plug-in library and fills the loader's function pointers from its
 * exported symbols. The four required functions must all resolve, or the library is unloaded again
 * and Load fails; the draft and outbox-item functions are looked up afterwards and may stay null,
 * so callers test them (HasDrafts for the draft trio) before use. Unload clears every pointer
 * before releasing the library.
 */
#include "PluginLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString PluginLoader::DefaultPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(QStringLiteral("libZUPEmail.so"));
    const QString installed = here.filePath(QStringLiteral(ZUP_PLUGIN_DIR_FROM_BIN "/libZUPEmail.so"));
    // The copy beside the executable wins; the installed one is taken only when that copy is
    // absent and the installed file exists, and otherwise the beside path is returned even if
    // missing, so Load reports that path.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return beside;
}

bool PluginLoader::Load(const QString& path, QString* error)
{
    m_library.setFileName(path);
    if (!m_library.load()) {
        *error = QStringLiteral("cannot load the e-mail plug-in %1: %2").arg(path, m_library.errorString());
        return false;
    }
    InitZUPEmail = reinterpret_cast<InitZUPEmailFunction>(m_library.resolve("InitZUPEmail"));
    OpenSendMailDialog =
        reinterpret_cast<OpenSendMailDialogFunction>(m_library.resolve("OpenSendMailDialog"));
    AddUsersDetails = reinterpret_cast<AddUsersDetailsFunction>(m_library.resolve("AddUsersDetails"));
    CloseZUPEmail = reinterpret_cast<CloseZUPEmailFunction>(m_library.resolve("CloseZUPEmail"));
    if (!InitZUPEmail || !OpenSendMailDialog || !AddUsersDetails || !CloseZUPEmail) {
        *error = QStringLiteral("%1 is not the e-mail plug-in: a function is missing").arg(path);
        // Unload also resets the required pointers that did resolve, so none is left set after a
        // failed Load.
        Unload();
        return false;
    }
    CountZUPEmailDrafts =
        reinterpret_cast<CountZUPEmailDraftsFunction>(m_library.resolve("CountZUPEmailDrafts"));
    ReopenZUPEmailDrafts =
        reinterpret_cast<ReopenZUPEmailDraftsFunction>(m_library.resolve("ReopenZUPEmailDrafts"));
    DiscardZUPEmailDrafts =
        reinterpret_cast<DiscardZUPEmailDraftsFunction>(m_library.resolve("DiscardZUPEmailDrafts"));
    OpenZUPEmailOutboxItem =
        reinterpret_cast<OpenZUPEmailOutboxItemFunction>(m_library.resolve("OpenZUPEmailOutboxItem"));
    return true;
}

void PluginLoader::Unload()
{
    InitZUPEmail = nullptr;
    OpenSendMailDialog = nullptr;
    AddUsersDetails = nullptr;
    CloseZUPEmail = nullptr;
    CountZUPEmailDrafts = nullptr;
    ReopenZUPEmailDrafts = nullptr;
    DiscardZUPEmailDrafts = nullptr;
    OpenZUPEmailOutboxItem = nullptr;
    // isLoaded keeps Unload harmless when no library was ever loaded.
    if (m_library.isLoaded())
        m_library.unload();
}

/*
 * Gives each compose test a fresh setting: it empties the settings file, points the registry
 * globals at test keys, installs a fake secret store over m_keyring and loads the shared button
 * images. Open builds a window and records its handle. TearDown first runs pending events, then
 * deletes each recorded window that still exists, and only then releases the store and the images.
 */
#include "ComposeFixture.h"

#include "BCRegistryKey.h"
#include "CImageList.h"
#include "HostCalls.h"
#include "PluginGlobals.h"
#include "ResourceIds.h"
#include "SecretStore.h"
#include "TestSupport.h"
#include "ZUPMsgAPI.h"

#include <QDialog>
#include <QSettings>

namespace composetest {

void ComposeTest::SetUp()
{
    // Each test starts from an empty registry, also when the cases share one process.
    QSettings storage(QString::fromStdString(BCRegistryKey::StorageFile()), QSettings::IniFormat);
    // Clearing removes every key, and sync writes the empty state to the file at once.
    storage.clear();
    storage.sync();
    zuptest::RecordHostCalls();
    gBaseRegistryKey = "Software\\Corvanta\\ZUP\\";
    gBaseOwnerRegistryKey = "Software\\Corvanta\\ZUP\\Users\\42\\";
    gSecretStore = zuptest::MakeFakeStore(m_keyring);
    gSharedImageList = std::make_unique<CImageList>();
    ASSERT_TRUE(gSharedImageList->Create(IDB_BUTTON_IMAGES, 16, 1, 0xFF00FF));
}

void ComposeTest::TearDown()
{
    zuptest::PumpEvents();
    // Handles for which FromHandle gives null are skipped, so a window a test already closed is
    // not deleted twice.
    for (HWND window : m_opened)
        if (CWnd* left = CWnd::FromHandle(window))
            delete left;
    gSharedImageList.reset();
    gSecretStore.reset();
    zuptest::StopRecordingHostCalls();
}

CSendMailDlg* ComposeTest::Open(int fullWindow, Texts texts)
{
    auto* dialog = new CSendMailDlg(texts.fromText, texts.sender, texts.to, "Subject", texts.body,
                                    texts.attachment, fullWindow, texts.sendAtOnce, texts.startMinimized);
    m_opened.push_back(dialog->GetSafeHwnd());
    // The units come from the first window opened, so Y and the deltas built on it need one Open
    // first.
    if (!m_units)
        m_units.emplace(dialog->Units());
    return dialog;
}

void ComposeTest::MoveTo(CSendMailDlg* dialog, QPoint point)
{
    zuptest::PointerMove(dialog->GetWidget(), point);
}

void ComposeTest::Click(CSendMailDlg* dialog, int id)
{
    zuptest::PointerClick(dialog->GetWidget(), Centre(dialog, id));
}

} // namespace composetest

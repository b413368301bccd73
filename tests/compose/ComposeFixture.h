#pragma once
// Opens compose windows the way the exports do and closes what a test left open.

#include "CSendMailDlg.h"
#include "DialogUnits.h"
#include "FakeSecretBackend.h"
#include "HostCalls.h"
#include "SendMailIds.h"

#include <QRect>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace composetest {

struct Texts {
    const char* to = "friend@example.com";
    const char* body = "";
    const char* attachment = "";
    const char* sender = "me@example.com";
    const char* fromText = "Me <me@example.com>";
    int sendAtOnce = 0;
    int startMinimized = 0;
};

using zuptest::WindowsClosedCalls;

class ComposeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CSendMailDlg* Open(int fullWindow, Texts texts = {});
    static QWidget* Item(const CSendMailDlg* dialog, int id) { return dialog->GetDlgItem(id); }
    static bool Shown(const CSendMailDlg* dialog, int id) { return !Item(dialog, id)->isHidden(); }
    // A section is open when its band shows.
    static bool VoiceOpen(const CSendMailDlg* dialog) { return Shown(dialog, IDC_PLAY); }
    static bool AttachmentsOpen(const CSendMailDlg* dialog) { return Shown(dialog, IDC_ATTACH_LIST); }
    // A real pointer (see zuptest::PointerMove): moves to the middle of the control, presses and
    // releases there. The window is shown first.
    static void Click(CSendMailDlg* dialog, int id);
    static void MoveTo(CSendMailDlg* dialog, QPoint point);
    static QPoint Centre(const CSendMailDlg* dialog, int id) { return Item(dialog, id)->geometry().center(); }

    // Template lengths in this desktop's pixels.
    int Y(int dialogUnits) const { return m_units->Y(dialogUnits); }
    int VoiceDelta() const { return Y(137) - Y(151); }
    int AttachDelta() const { return Y(151) - Y(221); }
    int RowHeight() const { return Y(137) - Y(124); }
    int TemplateHeight() const { return Y(249); }

    // The password store's keyring: a fake, so that no test reaches a real one.
    const std::shared_ptr<zuptest::FakeKeyring> m_keyring = std::make_shared<zuptest::FakeKeyring>();

private:
    std::vector<HWND> m_opened;
    std::optional<DialogUnits> m_units;
};

} // namespace composetest

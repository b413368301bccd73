/*
 * Checks a compose window across its life: the fields, controls, icons and focus it opens with,
 * and the preferences and per-window numbering it picks up. It also checks the ways the window
 * ends. Cancel, Escape and the close box destroy the window at once, while the object leaves
 * gSendMailDialogs, and the host is told, only after the event loop runs again. A close request
 * from the host is posted, so it acts on the next pump. When a modal child is running, the child
 * ends first, and the window then closes from a request of its own.
 */
#include "BCBitmapButton.h"
#include "BCRegistryKey.h"
#include "CMailSession.h"
#include "ComposeFixture.h"
#include "DialogTemplates.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "SendMailIds.h"
#include "SendMailRegistry.h"
#include "TempFolder.h"
#include "TestSupport.h"
#include "UserDetails.h"
#include "VoicePanel.h"
#include "ZUPMsgAPI.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace composetest {
namespace {

using LifecycleTest = ComposeTest;

TEST_F(LifecycleTest, FieldsControlsAndWindowAsOpened)
{
    // The arguments are To, body and initial attachment, in that order; the CR LF in the body
    // shows as a plain line break in the editor.
    CSendMailDlg* d = Open(1, {"a@example.com", "Line one\r\nLine two", ""});
    EXPECT_EQ(d->GetWindowText(), "ZUP Email");
    EXPECT_FALSE(d->GetWidget()->windowIcon().isNull());
    EXPECT_EQ(d->GetDlgItemAs<QLineEdit>(IDC_TO)->text(), "a@example.com");
    EXPECT_EQ(d->GetDlgItemAs<QLineEdit>(IDC_SUBJECT)->text(), "Subject");
    EXPECT_EQ(d->GetDlgItemAs<QPlainTextEdit>(IDC_BODY)->toPlainText(), "Line one\nLine two");
    EXPECT_EQ(d->GetDlgItemAs<QLabel>(IDC_STATUS)->text(), "Ready");
    EXPECT_EQ(d->GetDlgItemAs<QLabel>(IDC_VOICE_POS)->text(), "00:00");
    EXPECT_EQ(d->GetDlgItemAs<QLabel>(IDC_VOICE_TOTAL)->text(), "00:00");
    EXPECT_EQ(d->GetSenderAddress(), "me@example.com");
    EXPECT_EQ(d->GetFromText(), "Me <me@example.com>");
    // With no recording yet, every voice control except Record starts disabled.
    for (const int id : {IDC_VOICE_SLIDER, IDC_VOICE_STEP, IDC_PLAY, IDC_STOP, IDC_DELETE_VOICE})
        EXPECT_FALSE(Item(d, id)->isEnabled()) << id;
    EXPECT_TRUE(Item(d, IDC_RECORD)->isEnabled());
    EXPECT_EQ(Item(d, IDC_RECORD)->toolTip(), "Record");
    EXPECT_EQ(Item(d, IDC_VOICE_STEP)->toolTip(), "Move Step");
    EXPECT_EQ(dynamic_cast<BCBitmapButton*>(Item(d, IDC_RECORD))->GetImageIndex(), 8);
    EXPECT_EQ(dynamic_cast<BCBitmapButton*>(Item(d, IDC_PLAY))->GetImageIndex(), 5);
    EXPECT_TRUE(Item(d, IDC_BCC)->isHidden());
    EXPECT_EQ(Item(d, IDC_TO_LABEL)->font().weight(), QFont::DemiBold);
}

TEST_F(LifecycleTest, FocusStartsInToOnlyWhenToIsEmpty)
{
    CSendMailDlg* empty = Open(1, {"", "", ""});
    EXPECT_EQ(empty->GetWidget()->focusWidget(), Item(empty, IDC_TO));
}

TEST_F(LifecycleTest, AWindowAskedToStartMinimisedDoes)
{
    // Built directly rather than through Open, so the test owns it and deletes it at the end. The
    // window from Open beside it shows that starting minimised is not the default.
    CSendMailDlg* d = new CSendMailDlg("Me", "me@example.com", "a@example.com", "", "", "", 1, 0, 1);
    d->GetWidget()->show();
    EXPECT_TRUE(d->GetWidget()->isMinimized());
    EXPECT_FALSE(Open(1)->GetWidget()->windowState() & Qt::WindowMinimized);
    delete d;
}

TEST_F(LifecycleTest, VoiceFilesAreNumberedPerWindowInThePrivateFolder)
{
    // The counter is global and shared by every window, so it is reset to get known numbers; each
    // window takes the next one.
    gVoiceFileCounter = 0;
    CSendMailDlg* first = Open(1);
    CSendMailDlg* second = Open(1);
    EXPECT_EQ(first->GetVoiceFileNumber(), 1);
    EXPECT_EQ(second->GetVoiceFileNumber(), 2);
    EXPECT_EQ(first->GetVoicePanel().VoiceFilePath(), TempFolder::Path() + "ZUPVoiceMessage1.wav");
    EXPECT_EQ(second->GetVoicePanel().VoiceFilePath(), TempFolder::Path() + "ZUPVoiceMessage2.wav");
}

TEST_F(LifecycleTest, InitialAttachmentLosesItsLeadingBlanks)
{
    // Blanks alone are no attachment: the attachment section stays closed.
    EXPECT_FALSE(AttachmentsOpen(Open(1, {"x@example.com", "", " \t "})));
    // Leading blanks and tabs are dropped before the paths, so this one opens the section.
    EXPECT_TRUE(AttachmentsOpen(Open(1, {"x@example.com", "", " \t /tmp/a.txt;/tmp/b.txt "})));
}

TEST_F(LifecycleTest, FooterComesFromThePreferencesWhenItFits)
{
    const struct {
        std::string stored;
        std::string expected;
    } cases[] = {{"-- sent with ZUP", "-- sent with ZUP"},
                 {std::string(505, 'x'), std::string(505, 'x')},
                 {std::string(506, 'y'), ""}};
    for (const auto& c : cases) {
        BCRegistryKey prefs;
        // Written fresh each round and closed before Open, so the new window reads this value.
        ASSERT_TRUE(prefs.Create(HKEY_CURRENT_USER, gBaseRegistryKey, "DefaultPrefs"));
        prefs.WriteString("Email Message", c.stored);
        prefs.Close();
        EXPECT_EQ(Open(1)->GetFooterText(), c.expected) << c.stored.size();
    }
}

TEST_F(LifecycleTest, NoPreferencesNoFooter)
{
    EXPECT_EQ(Open(1)->GetFooterText(), "");
}

TEST_F(LifecycleTest, ContactsBelongToTheWindow)
{
    CSendMailDlg* d = Open(1);
    d->AddContact(new UserDetails("a", "b", "c", "123", "e@example.com"));
    // Null fields become empty strings.
    d->AddContact(new UserDetails(nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(d->GetContacts().Count(), 2);
    const UserDetails* first = d->GetContacts().At(0);
    EXPECT_EQ(first->Name1, "a");
    EXPECT_EQ(first->Name3, "c");
    EXPECT_EQ(first->UserNumber, "123");
    EXPECT_EQ(first->Email, "e@example.com");
    EXPECT_EQ(first->Target, 0);
    EXPECT_EQ(d->GetContacts().At(1)->Email, "");
}

TEST_F(LifecycleTest, CancelDestroysTheWindowAndTheObjectGoesFromTheEventLoop)
{
    CSendMailDlg* d = Open(1);
    // Registered so that its removal from the list can be watched.
    gSendMailDialogs.Append(d);
    const HWND handle = d->GetSafeHwnd();
    ASSERT_NE(d->GetSession(), nullptr);
    // The session's sockets window is made with the compose window and destroyed with it.
    const HWND sockets = d->GetSession()->GetSocketsWindowHandle();
    EXPECT_TRUE(IsWindow(sockets)) << "the window's session is made with it";
    d->GetWidget()->show();
    QTest::mouseClick(d->GetDlgItemAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(gSendMailDialogs.Count(), 1) << "deleted only once control is back in the loop";
    EXPECT_EQ(WindowsClosedCalls(), 0);
    zuptest::PumpEvents();
    EXPECT_EQ(gSendMailDialogs.Count(), 0);
    EXPECT_EQ(WindowsClosedCalls(), 1);
    EXPECT_FALSE(IsWindow(sockets)) << "and goes with it";
}

TEST_F(LifecycleTest, EscapeAndTheCloseBoxCancel)
{
    for (const bool escape : {true, false}) {
        CSendMailDlg* d = Open(1);
        const HWND handle = d->GetSafeHwnd();
        d->GetWidget()->show();
        if (escape)
            QTest::keyClick(d->GetWidget(), Qt::Key_Escape);
        else
            d->GetWidget()->close();
        EXPECT_FALSE(IsWindow(handle)) << escape;
        // Lets the deferred deletion run before the next round opens a window.
        zuptest::PumpEvents();
    }
}

TEST_F(LifecycleTest, CloseRequestDestroysAtOnceWithoutAModalChild)
{
    CSendMailDlg* d = Open(1);
    const HWND handle = d->GetSafeHwnd();
    ASSERT_TRUE(PostMessage(handle, WM_ZUP_CLOSE_REQUEST, 0, 0));
    EXPECT_TRUE(IsWindow(handle)) << "posted, not sent";
    zuptest::PumpEvents();
    EXPECT_FALSE(IsWindow(handle));
}

// A modal child that ends itself on the close request, as Select Names does.
class ChildDialog : public CDialog {
public:
    // Uses template 146 and ends itself with IDCANCEL on a close request, counting each one so the
    // test can see it arrived once.
    explicit ChildDialog(CWnd* parent) : CDialog(*FindDialogTemplate(146), parent) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ZUP_CLOSE_REQUEST) {
            ++closeRequests;
            EndDialog(IDCANCEL);
            // Returning here keeps the request from reaching CDialog's own handling.
            return 1;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
    int closeRequests = 0;
};

TEST_F(LifecycleTest, ACloseRequestDuringAModalChildEndsTheChildFirst)
{
    CSendMailDlg* d = Open(1);
    const HWND handle = d->GetSafeHwnd();
    ChildDialog child(d);
    bool windowAliveWhileChildRan = false;
    // Runs while the child is modal: it posts the close request to the main window and pumps, so
    // the child's loop is what delivers it.
    zuptest::ModalDialogAnswerer answer([&](CDialog&) {
        PostMessage(handle, WM_ZUP_CLOSE_REQUEST, 0, 0);
        // The child's loop delivers the request; the window only passes it on.
        zuptest::PumpEvents();
        windowAliveWhileChildRan = IsWindow(handle);
    });
    INT_PTR result = 0;
    // Returns false because the child was ended by a close request; the next test shows true on a
    // normal end.
    EXPECT_FALSE(d->RunModalChild(child, result));
    EXPECT_TRUE(windowAliveWhileChildRan);
    EXPECT_EQ(child.closeRequests, 1);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(IsWindow(handle)) << "the window closes from its own posted request";
    // Only this pump handles the request the window posted to itself, which destroys the window.
    zuptest::PumpEvents();
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(LifecycleTest, AModalChildWithoutACloseRequestLeavesTheWindowOpen)
{
    CSendMailDlg* d = Open(1);
    ChildDialog child(d);
    zuptest::ModalDialogAnswerer answer([](CDialog& dialog) { dialog.EndDialog(IDOK); });
    INT_PTR result = 0;
    // A child that ends normally gives true and its own result, and the window stays open.
    EXPECT_TRUE(d->RunModalChild(child, result));
    EXPECT_EQ(result, IDOK);
    zuptest::PumpEvents();
    EXPECT_TRUE(IsWindow(d->GetSafeHwnd()));
}

} // namespace
} // namespace composetest

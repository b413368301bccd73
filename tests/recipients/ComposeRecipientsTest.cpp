/*
 * Drives a real CSendMailDlg built directly. The tests cover contact drops on the To and CC edits,
 * the labels that open the select-names dialog, and the states in which that dialog must not open.
 * Every window gets four contacts: two share user number 7 and one has no address. Modal
 * select-names dialogs are answered by a ModalDialogAnswerer callback that runs inside the modal
 * loop. SetUp builds the shared image list from IDB_BUTTON_IMAGES, and TearDown pumps pending
 * events before deleting every window the test opened.
 */
#include "CImageList.h"
#include "CSelectNamesDlg.h"
#include "CSendMailDlg.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "RecipientsFixture.h"
#include "ResourceIds.h"
#include "SendMailIds.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QTest>

namespace {
using namespace recipientstest;

struct Drop {
    quint32 userNumber;
    int field; // an edit's control id
};

class ComposeRecipientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSharedImageList = std::make_unique<CImageList>();
        // If the image list cannot be created, the assertion stops the test before any window is
        // built.
        ASSERT_TRUE(gSharedImageList->Create(IDB_BUTTON_IMAGES, 16, 1, 0xFF00FF));
    }
    void TearDown() override
    {
        // Pumping first lets any deletion that is still queued run before TearDown deletes the
        // windows it tracked.
        zuptest::PumpEvents();
        for (HWND window : m_opened)
            delete CWnd::FromHandle(window);
        gSharedImageList.reset();
    }

    // A shown compose window holding the contacts as AddUsersDetails hands them over.
    CSendMailDlg* Open(const char* to)
    {
        auto* dialog =
            new CSendMailDlg("Me <me@example.com>", "me@example.com", to, "Subject", "", "", 1, 0, 0);
        // The handle is recorded as soon as the window exists so that TearDown can find it.
        m_opened.push_back(dialog->GetSafeHwnd());
        // User numbers are stored as text. Drops and lookups use 12 for Bob, 7 for two records and
        // 5 for the contact without an address.
        dialog->AddContact(new UserDetails("Bob", "", "", "12", "bob@example.org"));
        dialog->AddContact(new UserDetails("First", "", "", "7", "first@example.org"));
        dialog->AddContact(new UserDetails("Second", "", "", "7", "second@example.org"));
        dialog->AddContact(new UserDetails("No Mail", "", "", "5", ""));
        dialog->GetWidget()->show();
        return dialog;
    }

    static QLineEdit* Edit(CSendMailDlg* d, int id) { return d->GetDlgItemAs<QLineEdit>(id); }
    static std::string Field(CSendMailDlg* d, int id) { return Edit(d, id)->text().toStdString(); }

    // Drops the data on the edit as a drag does, then lets the window take the posted message.
    static bool DropOn(CSendMailDlg* d, int id, const QMimeData& data)
    {
        // The enter event must come before the drop, because the target checks the data's format
        // on enter. The drop itself only posts a message, so the fields change only after the
        // pump.
        QLineEdit* edit = Edit(d, id);
        const QPoint at = edit->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
        zuptest::PumpEvents();
        // Returns true only when both the enter and the drop were accepted.
        return enter.isAccepted() && drop.isAccepted();
    }

    static QPoint Centre(CSendMailDlg* d, int id) { return d->GetDlgItem(id)->geometry().center(); }
    // A real pointer: the events enter through the window.
    static void ClickAt(CSendMailDlg* d, int id) { zuptest::PointerClick(d->GetWidget(), Centre(d, id)); }

private:
    std::vector<HWND> m_opened;
};

// The drops run in order against the starting To and CC texts, and toAfter and ccAfter are the
// texts expected afterwards.
struct DropCase {
    const char* name;
    const char* to;
    const char* cc;
    std::vector<Drop> drops;
    const char* toAfter;
    const char* ccAfter;
};

class ContactDropped : public ComposeRecipientsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ContactDropped, AppendsTheContactsAddressToItsField)
{
    const DropCase& c = GetParam();
    CSendMailDlg* d = Open(c.to);
    // CC is set directly, because Open only fills in To.
    Edit(d, IDC_CC)->setText(QString::fromLatin1(c.cc));
    for (const Drop& drop : c.drops)
        EXPECT_TRUE(DropOn(d, drop.field, *ContactData(drop.userNumber)));
    EXPECT_EQ(Field(d, IDC_TO), c.toAfter);
    EXPECT_EQ(Field(d, IDC_CC), c.ccAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, ContactDropped,
    ::testing::Values(
        DropCase{"TwiceOnTo", "", "", {{12, IDC_TO}, {12, IDC_TO}}, "bob@example.org; bob@example.org", ""},
        DropCase{"OnEmptyCc", "ann@example.org", "", {{12, IDC_CC}}, "ann@example.org", "bob@example.org"},
        DropCase{"AfterTypedText",
                 "ann@example.org",
                 "cy@example.org",
                 {{12, IDC_CC}},
                 "ann@example.org",
                 "cy@example.org; bob@example.org"},
        DropCase{"FirstMatchingRecordWins", "", "", {{7, IDC_TO}}, "first@example.org", ""},
        DropCase{"UnknownUserNumberIgnored",
                 "ann@example.org",
                 "",
                 {{999, IDC_TO}, {999, IDC_CC}},
                 "ann@example.org",
                 ""},
        DropCase{
            "ContactWithoutAddressAddsNothing", "ann@example.org", "", {{5, IDC_TO}}, "ann@example.org", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposeRecipientsTest, TextTypedBeforeTheDropStays)
{
    CSendMailDlg* d = Open("");
    // Typed keystrokes go through the edit's own handling. The subject change checks that a drop
    // does not reset other fields.
    QTest::keyClicks(Edit(d, IDC_TO), "typed@example.org");
    Edit(d, IDC_SUBJECT)->setText("Changed subject");
    EXPECT_TRUE(DropOn(d, IDC_TO, *ContactData(12)));
    EXPECT_EQ(Field(d, IDC_TO), "typed@example.org; bob@example.org");
    EXPECT_EQ(Field(d, IDC_SUBJECT), "Changed subject");
}

TEST_F(ComposeRecipientsTest, DataWithoutTheContactFormatIsRefused)
{
    CSendMailDlg* d = Open("ann@example.org");
    QMimeData text;
    text.setText("intruder@example.org");
    // Plain text data is refused on both fields, and neither field changes.
    EXPECT_FALSE(DropOn(d, IDC_TO, text));
    EXPECT_FALSE(DropOn(d, IDC_CC, text));
    EXPECT_EQ(Field(d, IDC_TO), "ann@example.org");
    EXPECT_EQ(Field(d, IDC_CC), "");
}

// The To label (control 1015, opens with 1) and the CC label (1016, opens with 0).
class LabelOpensSelectNames : public ComposeRecipientsTest, public ::testing::WithParamInterface<int> {};

TEST_P(LabelOpensSelectNames, OkReplacesTheFieldsWithTheChosenRecipients)
{
    // The parameter is the label's control id, which is also what gets clicked.
    const bool toLabel = GetParam() == IDC_TO_LABEL;
    CSendMailDlg* d = Open("typed@example.org");
    int opened = 0;
    zuptest::ModalDialogAnswerer answer([&](CDialog& dialog) {
        ++opened;
        auto* names = dynamic_cast<CSelectNamesDlg*>(&dialog);
        ASSERT_NE(names, nullptr);
        // The label chosen sets the dialog's default button, To or CC.
        EXPECT_EQ(names->GetDefID(),
                  toLabel ? CSelectNamesDlg::IDC_TO_BUTTON : CSelectNamesDlg::IDC_CC_BUTTON);
        auto& source = *names->GetDlgItemAs<CRecipientListBox>(CSelectNamesDlg::IDC_SOURCE_LIST);
        auto& to = *names->GetDlgItemAs<CRecipientListBox>(CSelectNamesDlg::IDC_TO_LIST);
        // The dialog's To list starts with the address already typed, and its source list holds
        // the window's four contacts.
        EXPECT_EQ(Texts(to), std::vector<std::string>{"typed@example.org"});
        EXPECT_EQ(source.GetCount(), 4);
        // A double-click on Bob's entry adds him to the list matching the default button before OK
        // is clicked.
        DoubleClickItem(source, "Bob  (12)");
        zuptest::PumpEvents();
        QTest::mouseClick(names->GetDlgItemAs<QAbstractButton>(IDOK), Qt::LeftButton);
    });
    ClickAt(d, GetParam());
    EXPECT_EQ(opened, 1);
    // With the To label, Bob comes before the typed address. With the CC label, Bob goes to CC and
    // To keeps its text.
    EXPECT_EQ(Field(d, IDC_TO), toLabel ? "bob@example.org; typed@example.org" : "typed@example.org");
    EXPECT_EQ(Field(d, IDC_CC), toLabel ? "" : "bob@example.org");
    EXPECT_EQ(d->GetContacts().Count(), 5) << "the typed address became a contact of the window";
    // After OK, focus moves to the subject edit.
    EXPECT_EQ(d->GetWidget()->focusWidget(), d->GetDlgItem(IDC_SUBJECT));
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelOpensSelectNames, ::testing::Values(IDC_TO_LABEL, IDC_CC_LABEL));

TEST_F(ComposeRecipientsTest, CancelLeavesTheFieldsAsTheyWere)
{
    CSendMailDlg* d = Open("typed@example.org");
    Edit(d, IDC_CC)->setText("cy@example.org");
    zuptest::ModalDialogAnswerer answer([](CDialog& dialog) {
        auto& to = *dialog.GetDlgItemAs<CRecipientListBox>(CSelectNamesDlg::IDC_TO_LIST);
        // The typed entry is removed from the dialog's To list and then Cancel is clicked, so none
        // of the changes may reach the fields.
        to.SetSel(0);
        QTest::keyClick(&to, Qt::Key_Delete);
        zuptest::PumpEvents();
        QTest::mouseClick(dialog.GetDlgItemAs<QAbstractButton>(IDCANCEL), Qt::LeftButton);
    });
    ClickAt(d, IDC_TO_LABEL);
    EXPECT_EQ(Field(d, IDC_TO), "typed@example.org");
    EXPECT_EQ(Field(d, IDC_CC), "cy@example.org");
    // Even after Cancel, the typed To and CC addresses stay contacts, so four become six.
    EXPECT_EQ(d->GetContacts().Count(), 6) << "the typed addresses stay contacts";
}

TEST_F(ComposeRecipientsTest, ACloseRequestEndsSelectNamesAndThenTheWindow)
{
    CSendMailDlg* d = Open("typed@example.org");
    const HWND handle = d->GetSafeHwnd();
    bool ended = false;
    zuptest::ModalDialogAnswerer answer([&](CDialog& dialog) {
        // The close request is posted while the modal dialog runs. Pumping inside the callback
        // must end the dialog but leave the compose window alive until the next pump.
        PostMessage(handle, WM_ZUP_CLOSE_REQUEST, 0, 0);
        zuptest::PumpEvents();
        ended = dialog.GetDialog()->isHidden();
        EXPECT_TRUE(IsWindow(handle));
    });
    ClickAt(d, IDC_TO_LABEL);
    EXPECT_TRUE(ended);
    zuptest::PumpEvents();
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(ComposeRecipientsTest, NoSelectNamesWhileSendingOrForAReleaseOverAHeader)
{
    CSendMailDlg* d = Open("typed@example.org");
    int opened = 0;
    zuptest::ModalDialogAnswerer answer([&](CDialog& dialog) {
        ++opened;
        // Ending the dialog at once lets each attempt that opens count exactly once.
        dialog.EndDialog(IDCANCEL);
    });
    QWidget* window = d->GetWidget();
    const QPoint label = Centre(d, IDC_TO_LABEL);

    // Pressed on the label, released over the voice header the pointer moved to.
    zuptest::PointerPress(window, label);
    zuptest::PointerMove(window, Centre(d, IDC_VOICE_HEADER));
    // The move must have made the voice header hot, or the release would not test the header case.
    ASSERT_TRUE(d->IsHotItemHeader());
    zuptest::PointerRelease(window, Centre(d, IDC_VOICE_HEADER));
    EXPECT_EQ(opened, 0);

    // Hot before a send locked the window.
    zuptest::PointerMove(window, label);
    // The label is already hot when sending locks the window, and the click must still open
    // nothing.
    d->EnableSendControls(false);
    zuptest::PointerClick(window, label);
    EXPECT_EQ(opened, 0);

    d->EnableSendControls(true);
    // Re-enabling the controls makes the same label click open the dialog once.
    ClickAt(d, IDC_TO_LABEL);
    EXPECT_EQ(opened, 1);
}

} // namespace

/*
 * Drives the select-names dialog through its modal loop with real Qt clicks and keys, and checks
 * its four lists, its move buttons, the focus and the To, CC and Bcc texts it hands back. Each
 * test builds a dialog over the fixture's contact list and gives Run a lambda that acts inside
 * DoModal and must end the dialog; the checks after Run read what the dialog left behind. SetUp
 * creates the shared image list the move buttons draw from, and TearDown compares the message
 * boxes shown with expectedBoxes and clears both globals. The dialog writes into the contact list,
 * setting each contact's Target and appending contacts for unknown typed addresses, so each test
 * starts from the five contacts declared here. Parameterised suites repeat one test per opening
 * label, per way of ending and per focused list.
 */
#include "BCBitmapButton.h"
#include "CImageList.h"
#include "CSelectNamesDlg.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "RecipientMessages.h"
#include "RecipientsFixture.h"
#include "ResourceIds.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace {
using namespace recipientstest;
using Names = std::vector<std::string>;
using Dlg = CSelectNamesDlg;

// The id must name a recipient list box that exists in the dialog, because the pointer is
// dereferenced directly.
CRecipientListBox& List(Dlg& d, int id)
{
    return *d.GetDlgItemAs<CRecipientListBox>(id);
}

// The index is compared with ImageArrowIn or ImageArrowOut to tell which way a move button
// currently points.
int Image(Dlg& d, int buttonId)
{
    return d.GetDlgItemAs<BCBitmapButton>(buttonId)->GetImageIndex();
}

// A real left click through QTest, so the button's click goes through the dialog's own command
// handling, as it would for a user.
void Press(Dlg& d, int id)
{
    QTest::mouseClick(d.GetDlgItemAs<QAbstractButton>(id), Qt::LeftButton);
}

class SelectNamesTest : public ::testing::Test {
protected:
    // The image list has to exist before any dialog is built, because the move buttons take their
    // images from it. A failed Create stops the test before it starts.
    void SetUp() override
    {
        gSharedImageList = std::make_unique<CImageList>();
        ASSERT_TRUE(gSharedImageList->Create(IDB_BUTTON_IMAGES, 16, 1, 0xFF00FF));
    }
    // Checking here catches a message box that no test expected. Resetting gHostCallback keeps a
    // host set by one test from reaching the next.
    void TearDown() override
    {
        EXPECT_EQ(boxes.Boxes().size(), expectedBoxes) << "message boxes shown";
        gHostCallback = nullptr;
        gSharedImageList.reset();
    }

    // Runs the dialog with the action inside its modal loop and returns its result.
    static INT_PTR Run(Dlg& dialog, const std::function<void(Dlg&)>& action)
    {
        // Stays false if DoModal returned without the answerer ever firing, which the check after
        // DoModal reports.
        bool ran = false;
        // The answerer calls the lambda once the dialog is modal. Pumping events first lets the
        // dialog finish its start-up layout and focus before the action reads them. The action has
        // to end the dialog, or DoModal would not return.
        zuptest::ModalDialogAnswerer answer([&](CDialog& d) {
            ran = true;
            zuptest::PumpEvents();
            action(static_cast<Dlg&>(d));
        });
        const INT_PTR result = dialog.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }

    // Answers any box, so that an unexpected one fails the test instead of waiting.
    zuptest::MessageBoxRecorder boxes;
    // Tests that expect message boxes raise this before running, and TearDown compares it with the
    // recorded count.
    std::size_t expectedBoxes = 0;
    // Fields are Name1, Name2, Name3, UserNumber and Email. The expected list texts show how they
    // combine: the name part, then two spaces and the number in brackets when a number is set, or
    // the address alone when there is neither. So {"zed","","","3",...} reads "zed  (3)" and the
    // last contact, which has a number and no address, reads "  (5)".
    ContactList contacts{
        {"zed", "", "", "3", "zed@example.org"},
        {"", "Bob", "", "12", "bob@example.org"},
        {"", "", "", "", "amy@example.org"},
        {"Carl", "", "", "", "carl@example.org"},
        {"", "", "", "5", ""},
    };
};

TEST_F(SelectNamesTest, ListsTheContactsSortedByDisplayTextWithMoveButtons)
{
    // A stale Target from an earlier run must be cleared, and the check after the dialog shows
    // that even Cancel clears it.
    contacts.At(0)->Target = 2; // left over from an earlier run
    // The 1 opens the dialog from the To label, and all three address texts start empty.
    Dlg dialog(contacts.Vector(), 1, "", "", "", nullptr);
    const INT_PTR result = Run(dialog, [&](Dlg& d) {
        EXPECT_EQ(d.GetDialog()->windowTitle(), "Select Names");
        int headings = 0;
        for (const QLabel* label : d.GetDialog()->findChildren<QLabel*>()) {
            if (label->text() != "Select from list:" && label->text() != "Message Recipients:")
                continue;
            ++headings;
            EXPECT_GE(label->width(), label->sizeHint().width())
                << "cut short: " << label->text().toStdString();
            EXPECT_FALSE(label->wordWrap());
        }
        EXPECT_EQ(headings, 2);
        const CRecipientListBox& source = List(d, Dlg::IDC_SOURCE_LIST);
        // The leading spaces put "  (5)" first. "amy" comes before "Bob" even though 'B' is below
        // 'a' in ASCII, so the order ignores case.
        EXPECT_EQ(Texts(source), (Names{"  (5)", "amy@example.org", "Bob  (12)", "Carl", "zed  (3)"}));
        // Items carry their contact and not only their text: index 2, "Bob  (12)", maps back to
        // the second contact.
        EXPECT_EQ(source.GetContact(2), contacts.At(1));
        EXPECT_EQ(source.GetContact(4), contacts.At(0));
        for (const int id : {Dlg::IDC_TO_LIST, Dlg::IDC_CC_LIST, Dlg::IDC_BCC_LIST})
            EXPECT_EQ(List(d, id).GetCount(), 0) << id;
        EXPECT_TRUE(List(d, Dlg::IDC_BCC_LIST).isHidden());
        EXPECT_TRUE(d.GetDlgItem(Dlg::IDC_BCC_BUTTON)->isHidden());
        for (const int id : {Dlg::IDC_TO_BUTTON, Dlg::IDC_CC_BUTTON, Dlg::IDC_BCC_BUTTON}) {
            EXPECT_EQ(Image(d, id), ImageArrowOut) << id;
            // The escaped backslash means the shown tooltip holds a single backslash.
            EXPECT_EQ(d.GetDlgItem(id)->toolTip(), "Move\\Remove From List");
        }
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // Cancelling still leaves the reset Target in place, and the dialog adds no contact when no
    // address was typed.
    EXPECT_EQ(contacts.At(0)->Target, 0);
    EXPECT_EQ(contacts.Count(), 5);
}

// Opened from the To label (1) or the CC label (0).
class SelectNamesLabel : public SelectNamesTest, public ::testing::WithParamInterface<int> {};

TEST_P(SelectNamesLabel, TheLabelChoosesTheDefaultButtonAndWhereADoubleClickMoves)
{
    // Parameter 1 stands for the To label and 0 for the CC label, so target is the list that a
    // double-click should fill.
    const bool fromTo = GetParam() == 1;
    const int target = fromTo ? Dlg::IDC_TO_LIST : Dlg::IDC_CC_LIST;
    const int other = fromTo ? Dlg::IDC_CC_LIST : Dlg::IDC_TO_LIST;
    Dlg dialog(contacts.Vector(), GetParam(), "", "", "", nullptr);
    const INT_PTR result = Run(dialog, [&](Dlg& d) {
        // The default button follows the label the dialog was opened from.
        EXPECT_EQ(d.GetDefID(), fromTo ? Dlg::IDC_TO_BUTTON : Dlg::IDC_CC_BUTTON);
        // A double-click moves the contact into the label's list, selects it there and focuses
        // that list. The focus then turns that list's button arrow to In.
        DoubleClickItem(List(d, Dlg::IDC_SOURCE_LIST), "Carl");
        zuptest::PumpEvents();
        EXPECT_EQ(Texts(List(d, target)), Names{"Carl"});
        EXPECT_EQ(SelectedTexts(List(d, target)), Names{"Carl"});
        EXPECT_EQ(QApplication::focusWidget(), &List(d, target));
        EXPECT_EQ(Image(d, fromTo ? Dlg::IDC_TO_BUTTON : Dlg::IDC_CC_BUTTON), ImageArrowIn);

        // Enter in the source list presses the default button: the selection moves alike.
        ClickItem(List(d, Dlg::IDC_SOURCE_LIST), "amy@example.org");
        zuptest::PumpEvents();
        // With a single item selected in the source list, Return presses the default button, which
        // moves the item into the same list as the double-click did.
        QTest::keyClick(&List(d, Dlg::IDC_SOURCE_LIST), Qt::Key_Return);
        zuptest::PumpEvents();
        // The target list stays sorted after each move, so amy comes before Carl.
        EXPECT_EQ(Texts(List(d, target)), (Names{"amy@example.org", "Carl"}));
        EXPECT_EQ(List(d, other).GetCount(), 0);
        Press(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Each text joins the addresses of its list in list order with "; ".
    EXPECT_EQ(fromTo ? dialog.GetToText() : dialog.GetCcText(), "amy@example.org; carl@example.org");
    EXPECT_EQ(fromTo ? dialog.GetCcText() : dialog.GetToText(), "");
    // Target records where a contact went: 1 for To and 2 for CC here, and 3 for Bcc in a later
    // test.
    EXPECT_EQ(contacts.At(3)->Target, fromTo ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(ToAndCc, SelectNamesLabel, ::testing::Values(1, 0));

TEST_F(SelectNamesTest, TypedAddressesStartInTheRecipientListsAndUnknownOnesBecomeContacts)
{
    // The CC text has blank and empty pieces around its separators. They are trimmed and skipped,
    // so only amy becomes a recipient.
    Dlg dialog(contacts.Vector(), 1, "zoe@example.org; bob@example.org", " ; amy@example.org ;; ",
               "hidden@example.org", nullptr);
    const INT_PTR result = Run(dialog, [&](Dlg& d) {
        EXPECT_EQ(Texts(List(d, Dlg::IDC_TO_LIST)), (Names{"Bob  (12)", "zoe@example.org"}));
        EXPECT_EQ(Texts(List(d, Dlg::IDC_CC_LIST)), Names{"amy@example.org"});
        EXPECT_EQ(Texts(List(d, Dlg::IDC_BCC_LIST)), Names{"hidden@example.org"});
        // Contacts placed in a recipient list leave the source list, and contacts created for
        // unknown addresses never enter it.
        EXPECT_EQ(Texts(List(d, Dlg::IDC_SOURCE_LIST)), (Names{"  (5)", "Carl", "zed  (3)"}));
        Press(d, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // Two new contacts; the empty pieces of the CC text made none.
    ASSERT_EQ(contacts.Count(), 7);
    const UserDetails* zoe = contacts.At(5);
    EXPECT_EQ(zoe->Email, "zoe@example.org");
    // A contact created from a typed address holds only the address; all its other fields are
    // empty.
    EXPECT_EQ(zoe->Name1 + zoe->Name2 + zoe->Name3 + zoe->UserNumber, "");
    EXPECT_EQ(zoe->Target, 1);
    EXPECT_EQ(contacts.At(6)->Email, "hidden@example.org");
    EXPECT_EQ(contacts.At(6)->Target, 3);
    EXPECT_EQ(dialog.GetToText(), "bob@example.org; zoe@example.org");
    EXPECT_EQ(dialog.GetCcText(), "amy@example.org");
    EXPECT_EQ(dialog.GetBccText(), "hidden@example.org");
}

TEST_F(SelectNamesTest, ATypedAddressBecomesAContactOnlyOnce)
{
    {
        // The same unknown address twice in one text yields a single list entry and a single new
        // contact.
        Dlg first(contacts.Vector(), 1, "new@example.org; new@example.org", "", "", nullptr);
        Run(first, [](Dlg& d) {
            EXPECT_EQ(Texts(List(d, Dlg::IDC_TO_LIST)), Names{"new@example.org"});
            Press(d, IDCANCEL);
        });
    }
    // Five contacts plus the one new address make 6. The contact is added when the dialog reads
    // its texts, so Cancel cannot undo it.
    EXPECT_EQ(contacts.Count(), 6) << "the contact stays although the dialog was cancelled";
    Dlg second(contacts.Vector(), 1, "new@example.org", "", "", nullptr);
    Run(second, [&](Dlg& d) {
        EXPECT_EQ(Texts(List(d, Dlg::IDC_TO_LIST)), Names{"new@example.org"});
        // The second dialog matches the typed address to the contact created by the first, instead
        // of adding another.
        EXPECT_EQ(List(d, Dlg::IDC_TO_LIST).GetContact(0), contacts.At(5));
        // -1 means the contact is not in the source list, because it is already a recipient.
        EXPECT_EQ(List(d, Dlg::IDC_SOURCE_LIST).FindContact(contacts.At(5)), -1);
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(contacts.Count(), 6);
}

TEST_F(SelectNamesTest, ContactsThatReadTheSameKeepTheirOwnEntries)
{
    // Both contacts read "Ann", so the match has to go by address and not by display text.
    ContactList twins{{"Ann", "", "", "", "ann@a.example"}, {"Ann", "", "", "", "ann@b.example"}};
    Dlg dialog(twins.Vector(), 1, "ann@b.example", "", "", nullptr);
    Run(dialog, [&](Dlg& d) {
        EXPECT_EQ(List(d, Dlg::IDC_TO_LIST).GetContact(0), twins.At(1));
        EXPECT_EQ(List(d, Dlg::IDC_SOURCE_LIST).GetContact(0), twins.At(0));
        Press(d, IDOK);
    });
    EXPECT_EQ(dialog.GetToText(), "ann@b.example");
}

struct EndCase {
    const char* name;
    std::function<void(Dlg&)> end;
    // The value DoModal must return for this way of ending.
    INT_PTR result;
};

class SelectNamesEnd : public SelectNamesTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SelectNamesEnd, EndsWithItsResult)
{
    // The dialog starts with recipients in To and CC, so each way of ending also faces a non-empty
    // state.
    Dlg dialog(contacts.Vector(), 1, "amy@example.org", "carl@example.org", "", nullptr);
    EXPECT_EQ(Run(dialog, GetParam().end), GetParam().result);
}

// Escape ends the dialog like Cancel with IDCANCEL, while a posted close request ends it with 0.
INSTANTIATE_TEST_SUITE_P(
    Results, SelectNamesEnd,
    ::testing::Values(
        EndCase{"Ok", [](Dlg& d) { Press(d, IDOK); }, IDOK},
        EndCase{"Cancel", [](Dlg& d) { Press(d, IDCANCEL); }, IDCANCEL},
        EndCase{"Escape", [](Dlg& d) { QTest::keyClick(d.GetDialog(), Qt::Key_Escape); }, IDCANCEL},
        EndCase{"CloseRequest", [](Dlg& d) { PostMessage(d.GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectNamesTest, OkWithEmptiedListsGivesEmptyTexts)
{
    Dlg dialog(contacts.Vector(), 1, "amy@example.org", "carl@example.org", "", nullptr);
    Run(dialog, [](Dlg& d) {
        // Delete removes amy from To. Carl, selected in CC, then goes back when the CC button is
        // pressed, since nothing in the source list is selected.
        ClickItem(List(d, Dlg::IDC_TO_LIST), "amy@example.org");
        QTest::keyClick(&List(d, Dlg::IDC_TO_LIST), Qt::Key_Delete);
        zuptest::PumpEvents();
        ClickItem(List(d, Dlg::IDC_CC_LIST), "Carl");
        zuptest::PumpEvents();
        Press(d, Dlg::IDC_CC_BUTTON);
        zuptest::PumpEvents();
        // All five contacts are back in the source list, so each recipient list is empty when OK
        // is pressed.
        EXPECT_EQ(List(d, Dlg::IDC_SOURCE_LIST).GetCount(), 5);
        Press(d, IDOK);
    });
    EXPECT_EQ(dialog.GetToText(), "");
    EXPECT_EQ(dialog.GetCcText(), "");
    EXPECT_EQ(dialog.GetBccText(), "");
}

TEST_F(SelectNamesTest, CancelAndCloseRequestKeepTheTextsTheDialogWasGiven)
{
    // The loop runs the same case twice, once ending with Cancel and once with a posted close
    // request.
    for (const bool closeRequest : {false, true}) {
        Dlg dialog(contacts.Vector(), 1, "amy@example.org", "", "", nullptr);
        Run(dialog, [&](Dlg& d) {
            ClickItem(List(d, Dlg::IDC_SOURCE_LIST), "Carl");
            zuptest::PumpEvents();
            // Carl is moved into To, but neither ending may let that change reach the returned
            // text.
            Press(d, Dlg::IDC_TO_BUTTON);
            if (closeRequest)
                PostMessage(d.GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
            else
                Press(d, IDCANCEL);
        });
        EXPECT_EQ(dialog.GetToText(), "amy@example.org") << closeRequest;
    }
}

TEST_F(SelectNamesTest, MovingWithNothingSelectedSaysSoAndASelectedRecipientGoesBack)
{
    // Exactly one message box is expected, and TearDown checks this count.
    expectedBoxes = 1;
    Dlg dialog(contacts.Vector(), 1, "amy@example.org", "", "", nullptr);
    Run(dialog, [&](Dlg& d) {
        // Nothing is selected in any list, so the button can only report that with an OK box and
        // move nothing.
        Press(d, Dlg::IDC_TO_BUTTON);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "No Item(s) selected");
        EXPECT_EQ(boxes.Boxes()[0].type, MB_OK);
        EXPECT_EQ(List(d, Dlg::IDC_TO_LIST).GetCount(), 1);

        // Nothing chosen in the source list: the To button takes the To selection back.
        ClickItem(List(d, Dlg::IDC_TO_LIST), "amy@example.org");
        zuptest::PumpEvents();
        EXPECT_EQ(Image(d, Dlg::IDC_TO_BUTTON), ImageArrowIn);
        // With nothing chosen in the source list, the To button takes the selected To recipient
        // back. The contact returns selected and focused in the source list, and the emptied To
        // list is disabled.
        Press(d, Dlg::IDC_TO_BUTTON);
        zuptest::PumpEvents();
        EXPECT_EQ(List(d, Dlg::IDC_TO_LIST).GetCount(), 0);
        EXPECT_FALSE(List(d, Dlg::IDC_TO_LIST).isEnabled()) << "an empty list is disabled";
        EXPECT_EQ(SelectedTexts(List(d, Dlg::IDC_SOURCE_LIST)), Names{"amy@example.org"});
        EXPECT_EQ(QApplication::focusWidget(), &List(d, Dlg::IDC_SOURCE_LIST));
        Press(d, IDCANCEL);
    });
}

TEST_F(SelectNamesTest, SeveralSelectedContactsMoveTogether)
{
    Dlg dialog(contacts.Vector(), 0, "", "", "", nullptr);
    Run(dialog, [&](Dlg& d) {
        CRecipientListBox& source = List(d, Dlg::IDC_SOURCE_LIST);
        ClickItem(source, "amy@example.org");
        // Ctrl-clicks add items to the selection, so three contacts are selected together.
        ClickItem(source, "zed  (3)", Qt::ControlModifier);
        ClickItem(source, "  (5)", Qt::ControlModifier);
        zuptest::PumpEvents();
        Press(d, Dlg::IDC_CC_BUTTON);
        zuptest::PumpEvents();
        // All three contacts move in one press, land sorted and stay selected in CC, while the
        // source list keeps no selection.
        EXPECT_EQ(Texts(List(d, Dlg::IDC_CC_LIST)), (Names{"  (5)", "amy@example.org", "zed  (3)"}));
        EXPECT_EQ(SelectedTexts(List(d, Dlg::IDC_CC_LIST)), Texts(List(d, Dlg::IDC_CC_LIST)));
        EXPECT_EQ(Texts(source), (Names{"Bob  (12)", "Carl"}));
        EXPECT_TRUE(SelectedTexts(source).empty());
        Press(d, IDOK);
    });
    // The contact without an address adds nothing, not an empty piece between separators.
    EXPECT_EQ(dialog.GetCcText(), "amy@example.org; zed@example.org");
    // The contact without an address still records CC as its Target.
    EXPECT_EQ(contacts.At(4)->Target, 2);
}

TEST_F(SelectNamesTest, DeleteTakesRecipientsBackAndInTheSourceListOnlyFocusesIt)
{
    Dlg dialog(contacts.Vector(), 1, "bob@example.org; carl@example.org", "", "", nullptr);
    Run(dialog, [&](Dlg& d) {
        CRecipientListBox& to = List(d, Dlg::IDC_TO_LIST);
        CRecipientListBox& source = List(d, Dlg::IDC_SOURCE_LIST);
        ClickItem(to, "Carl");
        zuptest::PumpEvents();
        // Delete in a recipient list sends the selected recipient back to the source list,
        // selected and focused, and resets its Target to 0.
        QTest::keyClick(&to, Qt::Key_Delete);
        zuptest::PumpEvents();
        EXPECT_EQ(Texts(to), Names{"Bob  (12)"});
        EXPECT_EQ(SelectedTexts(source), Names{"Carl"});
        EXPECT_EQ(QApplication::focusWidget(), &source);
        EXPECT_EQ(contacts.At(3)->Target, 0);

        const Names before = Texts(source);
        // Delete in the source list changes no list and leaves the focus where it is.
        QTest::keyClick(&source, Qt::Key_Delete);
        zuptest::PumpEvents();
        EXPECT_EQ(Texts(source), before);
        EXPECT_EQ(Texts(to), Names{"Bob  (12)"});
        EXPECT_EQ(QApplication::focusWidget(), &source);
        Press(d, IDOK);
    });
    EXPECT_EQ(dialog.GetToText(), "bob@example.org");
}

TEST_F(SelectNamesTest, ActivatingARecipientMakesItsButtonTheDefaultAndTakesItBack)
{
    Dlg dialog(contacts.Vector(), 1, "bob@example.org", "carl@example.org", "", nullptr);
    Run(dialog, [&](Dlg& d) {
        CRecipientListBox& cc = List(d, Dlg::IDC_CC_LIST);
        ClickItem(cc, "Carl");
        // Space activates the selected CC item. That makes the CC button the default and sends the
        // item back to the source list.
        QTest::keyClick(&cc, Qt::Key_Space);
        zuptest::PumpEvents();
        EXPECT_EQ(d.GetDefID(), Dlg::IDC_CC_BUTTON);
        EXPECT_EQ(cc.GetCount(), 0);

        // A double-click in To acts in the same way for the To list and its button.
        DoubleClickItem(List(d, Dlg::IDC_TO_LIST), "Bob  (12)");
        zuptest::PumpEvents();
        EXPECT_EQ(d.GetDefID(), Dlg::IDC_TO_BUTTON);
        EXPECT_EQ(List(d, Dlg::IDC_TO_LIST).GetCount(), 0);
        // Both recipients are back, so all five contacts are in the source list and OK returns
        // empty texts.
        EXPECT_EQ(List(d, Dlg::IDC_SOURCE_LIST).GetCount(), 5);
        Press(d, IDOK);
    });
    EXPECT_EQ(dialog.GetToText(), "");
    EXPECT_EQ(dialog.GetCcText(), "");
}

struct FocusCase {
    int list;
    // The image index each move button must show once list has the focus.
    int toImage, ccImage, bccImage;
};

class SelectNamesFocus : public SelectNamesTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(SelectNamesFocus, TheFocusedListDecidesTheArrowsAndKeepsTheOnlySelection)
{
    const FocusCase& expected = GetParam();
    Dlg dialog(contacts.Vector(), 1, "bob@example.org", "carl@example.org", "zed@example.org", nullptr);
    Run(dialog, [&](Dlg& d) {
        const int lists[] = {Dlg::IDC_SOURCE_LIST, Dlg::IDC_TO_LIST, Dlg::IDC_CC_LIST, Dlg::IDC_BCC_LIST};
        // Away from the source list, which has the focus from the start.
        d.GetDlgItem(IDOK)->setFocus();
        zuptest::PumpEvents();
        // Selecting the first item in every list makes the later check meaningful: after the focus
        // change, only the focused list may keep a selection.
        for (const int id : lists)
            List(d, id).SetSel(0);
        // The hidden Bcc list cannot take the focus; its message stands in.
        if (List(d, expected.list).isVisible())
            List(d, expected.list).setFocus();
        else
            PostMessage(d.GetSafeHwnd(), WM_RECIPIENT_FOCUSED, static_cast<WPARAM>(expected.list), 0);
        zuptest::PumpEvents();
        // Only the button of the focused recipient list shows the In arrow. With the source list
        // focused, all three show Out.
        EXPECT_EQ(Image(d, Dlg::IDC_TO_BUTTON), expected.toImage);
        EXPECT_EQ(Image(d, Dlg::IDC_CC_BUTTON), expected.ccImage);
        EXPECT_EQ(Image(d, Dlg::IDC_BCC_BUTTON), expected.bccImage);
        for (const int id : lists)
            EXPECT_EQ(List(d, id).GetSelItems().size(), id == expected.list ? 1u : 0u) << id;
        Press(d, IDCANCEL);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SelectNamesFocus,
    ::testing::Values(FocusCase{Dlg::IDC_SOURCE_LIST, ImageArrowOut, ImageArrowOut, ImageArrowOut},
                      FocusCase{Dlg::IDC_TO_LIST, ImageArrowIn, ImageArrowOut, ImageArrowOut},
                      FocusCase{Dlg::IDC_CC_LIST, ImageArrowOut, ImageArrowIn, ImageArrowOut},
                      FocusCase{Dlg::IDC_BCC_LIST, ImageArrowOut, ImageArrowOut, ImageArrowIn}));

TEST_F(SelectNamesTest, FindAsksTheHostAndChangesNothing)
{
    FakeHost host;
    // The first pass runs with no host and the second with the fake host, so the count below shows
    // that only the host pass asked.
    for (HostCallback* callback : {static_cast<HostCallback*>(nullptr), static_cast<HostCallback*>(&host)}) {
        gHostCallback = callback;
        Dlg dialog(contacts.Vector(), 1, "amy@example.org", "", "", nullptr);
        Run(dialog, [&](Dlg& d) {
            Press(d, Dlg::IDC_FIND);
            zuptest::PumpEvents();
            // Find leaves the dialog modal and its lists unchanged: four contacts in the source
            // list, with amy in To.
            EXPECT_TRUE(d.IsModalRunning());
            EXPECT_EQ(List(d, Dlg::IDC_SOURCE_LIST).GetCount(), 4);
            EXPECT_EQ(List(d, Dlg::IDC_TO_LIST).GetCount(), 1);
            Press(d, IDOK);
        });
        EXPECT_EQ(dialog.GetToText(), "amy@example.org");
    }
    // Exactly one call, which comes from the pass that has a host.
    EXPECT_EQ(host.findUserCalls, 1);
}

} // namespace

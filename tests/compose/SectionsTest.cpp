/*
 * Drives the compose dialog's collapsible voice and attachment sections through the ComposeTest
 * fixture. The tests cover which header pieces and bands show in each state, how much the window
 * grows or shrinks per header click, the size limits and resizing. They also cover the bitmaps the
 * headers are drawn from, pointer hot-tracking and keyboard access. Open(1) builds the window with
 * sections and Open(0) the one without. Every expected size is composed from the fixture's
 * VoiceDelta, AttachDelta, RowHeight and template places Y(...), so the checks follow the
 * template's dimensions. Sections are toggled either by header clicks and keys or directly through
 * ToggleVoiceSection and ToggleAttachSection.
 */
#include "ComposeFixture.h"
#include "ResourceIds.h"
#include "SendMailIds.h"
#include "TestSupport.h"

#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace composetest {
namespace {

QWidget* Item(const CSendMailDlg* dialog, int id)
{
    // Controls are fetched by dialog id and handled as plain QWidgets for visibility and geometry.
    return dialog->GetDlgItem(id);
}

// Which header pieces and bands show in a section state.
void ExpectVisibility(const CSendMailDlg* d, bool voice, bool attach)
{
    // any is true when at least one section is open, and it decides which attachment header row is
    // in use.
    const bool any = voice || attach;
    for (const int id : {IDC_PLAY, IDC_RECORD, IDC_STOP, IDC_VOICE_STEP, IDC_VOICE_POS, IDC_VOICE_SLIDER,
                         IDC_VOICE_TOTAL, IDC_DELETE_VOICE})
        EXPECT_EQ(!Item(d, id)->isHidden(), voice) << id;
    for (const int id : {IDC_DRAG_HINT, IDC_ATTACH_LIST, IDC_BROWSE, IDC_TOTAL_SIZE, IDC_FILE_COUNT})
        EXPECT_EQ(!Item(d, id)->isHidden(), attach) << id;
    // The voice header and its left cap show in every state of the sectioned window.
    EXPECT_FALSE(Item(d, IDC_VOICE_HEADER)->isHidden());
    EXPECT_FALSE(Item(d, IDC_VOICE_LEFT_CAP)->isHidden());
    // The voice right cap shows only while a section is open; with both closed, the shared row's
    // own right cap ends the row instead.
    EXPECT_EQ(!Item(d, IDC_VOICE_RIGHT_CAP)->isHidden(), any);
    // Opening either section moves the attachment header from the voice header's row onto a row of
    // its own. These pieces therefore show when any section is open, and the shared ones only when
    // none is.
    for (const int id : {IDC_ATTACH_HEADER, IDC_ATTACH_LEFT_CAP, IDC_ATTACH_RIGHT_CAP})
        EXPECT_EQ(!Item(d, id)->isHidden(), any) << id;
    for (const int id : {IDC_SHARED_ATTACH_HEADER, IDC_SHARED_RIGHT_CAP})
        EXPECT_EQ(!Item(d, id)->isHidden(), !any) << id;
}

using SectionsTest = ComposeTest;

TEST_F(SectionsTest, OpensWithBothHeadersInOneRowAndWithoutTheSections)
{
    CSendMailDlg* d = Open(1);
    EXPECT_EQ(d->GetVoiceDelta(), VoiceDelta());
    EXPECT_EQ(d->GetAttachDelta(), AttachDelta());
    EXPECT_EQ(d->GetHeaderRowHeight(), RowHeight());
    // Both sections start closed, so the window is its template height less both band deltas.
    EXPECT_EQ(d->GetWidget()->height(), TemplateHeight() + VoiceDelta() + AttachDelta());
    // While closed, the attachment header shares the voice header's row and sits to its right.
    EXPECT_EQ(Item(d, IDC_SHARED_ATTACH_HEADER)->y(), Item(d, IDC_VOICE_HEADER)->y());
    EXPECT_GT(Item(d, IDC_SHARED_ATTACH_HEADER)->x(), Item(d, IDC_VOICE_HEADER)->x());
    // Cancel sits at its template place Y(222), moved up by both closed bands.
    EXPECT_EQ(Item(d, IDCANCEL)->y(), Y(222) + VoiceDelta() + AttachDelta());
    ExpectVisibility(d, false, false);
    // The header bars end where the address bar ends; the right caps round them off.
    const QRect address = Item(d, IDC_ADDRESS_BAR)->geometry();
    EXPECT_EQ(address.size(), QSize(144, 13)) << "a picture control takes its picture's size";
    EXPECT_EQ(Item(d, IDC_VOICE_HEADER)->geometry().right(), address.right());
    // right() is the bar's last pixel, so right() + 1 - 10 starts the cap 10 pixels before the
    // bar's end.
    EXPECT_EQ(Item(d, IDC_VOICE_RIGHT_CAP)->x(), address.right() + 1 - 10);
    // The shared header takes the address bar's full width.
    EXPECT_EQ(Item(d, IDC_SHARED_ATTACH_HEADER)->width(), address.width());
}

// A step clicks a header; the window's height changes by v x voice band delta + a x attachment
// delta + h x header row (deltas are negative).
struct Step {
    int header;
    // v is -1 when the click opens the voice band and +1 when it closes it; the sign turns the
    // negative delta into a gain or a loss.
    int v;
    // a counts the attachment band in the same way.
    int a;
    // h is the number of header rows the click adds (+1) or takes away (-1) on top of the band
    // changes.
    int h;
    // These are the expected open flags after the click, checked through ExpectVisibility and the
    // minimum height.
    bool voiceOpen;
    bool attachOpen;
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

TEST_F(SectionsTest, HeaderClicksChangeTheHeightByTheSectionsAndBack)
{
    // Each script ends in the state it began, so its steps sum to zero. For example, voice then
    // the attachment band gives (-V + R) + (-A - R) + (A + R) + (V - R) = 0, and the window
    // returns to its start height.
    const Script scripts[] = {
        {"voice open and closed",
         {{IDC_VOICE_HEADER, -1, 0, 1, true, false}, {IDC_VOICE_HEADER, 1, 0, -1, false, false}}},
        {"attachments from the shared row, closed from their own",
         {{IDC_SHARED_ATTACH_HEADER, 0, -1, 0, false, true}, {IDC_ATTACH_HEADER, 0, 1, 0, false, false}}},
        {"voice, then the attachment band below it",
         {{IDC_VOICE_HEADER, -1, 0, 1, true, false},
          {IDC_ATTACH_HEADER, 0, -1, -1, true, true},
          {IDC_ATTACH_HEADER, 0, 1, 1, true, false},
          {IDC_VOICE_HEADER, 1, 0, -1, false, false}}},
        {"attachments first, voice beside them",
         {{IDC_SHARED_ATTACH_HEADER, 0, -1, 0, false, true},
          {IDC_VOICE_HEADER, -1, 0, 0, true, true},
          {IDC_VOICE_HEADER, 1, 0, 0, false, true},
          {IDC_ATTACH_HEADER, 0, 1, 0, false, false}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        CSendMailDlg* d = Open(1);
        QWidget* window = d->GetWidget();
        window->show();
        const int start = window->height();
        const QSize body = Item(d, IDC_BODY)->size();
        for (const Step& step : script.steps) {
            SCOPED_TRACE(step.header);
            const int before = window->height();
            Click(d, step.header);
            // The height is read only after the click's resize has gone through the event loop.
            zuptest::PumpEvents();
            EXPECT_EQ(window->height() - before,
                      step.v * VoiceDelta() + step.a * AttachDelta() + step.h * RowHeight());
            // A click takes or gives back exactly the bands' and rows' height; the body's size
            // never changes.
            EXPECT_EQ(Item(d, IDC_BODY)->size(), body) << "the body keeps its size";
            ExpectVisibility(d, step.voiceOpen, step.attachOpen);
            // This encodes the state as GetMinHeight's index: bit 0 is voice and bit 1 is
            // attachments, so both open is 3.
            const int state = (step.voiceOpen ? 1 : 0) + (step.attachOpen ? 2 : 0);
            EXPECT_EQ(d->GetLayout().GetMinHeight(), d->GetMinHeight(state));
            // The window's own minimum height is kept equal to the layout's after every click.
            EXPECT_EQ(window->minimumHeight(), d->GetMinHeight(state));
        }
        EXPECT_EQ(window->height(), start);
        // Cancel ends back at its closed-state place.
        EXPECT_EQ(Item(d, IDCANCEL)->y(), Y(222) + VoiceDelta() + AttachDelta());
        d->DestroyWindow();
    }
}

TEST_F(SectionsTest, TheAttachmentRowSitsBelowTheVoiceBand)
{
    CSendMailDlg* d = Open(1);
    d->ToggleVoiceSection();
    // With voice open, the attachment header takes its own row at Y(151), and the bottom line lies
    // one row below it.
    EXPECT_EQ(Item(d, IDC_ATTACH_HEADER)->y(), Y(151));
    EXPECT_EQ(Item(d, IDC_BOTTOM_LINE)->y(), Y(151) + RowHeight());
    d->ToggleAttachSection(1);
    EXPECT_EQ(Item(d, IDC_ATTACH_LIST)->y(), Y(164));
    // With both sections open, the layout is the template's own: Cancel at Y(222) and the window
    // at the template height.
    EXPECT_EQ(Item(d, IDCANCEL)->y(), Y(222));
    EXPECT_EQ(d->GetWidget()->height(), TemplateHeight());
}

TEST_F(SectionsTest, SizeLimitsFollowTheSectionState)
{
    CSendMailDlg* d = Open(1);
    const int h0 = d->GetWidget()->height();
    // GetMinHeight uses the same state index. Each open band raises the minimum by the size of its
    // delta, and state 3 adds both.
    EXPECT_EQ(d->GetMinHeight(0), h0);
    EXPECT_EQ(d->GetMinHeight(1), h0 - VoiceDelta());
    EXPECT_EQ(d->GetMinHeight(2), h0 - AttachDelta());
    EXPECT_EQ(d->GetMinHeight(3), h0 - VoiceDelta() - AttachDelta());
    EXPECT_EQ(d->GetLayout().GetMinWidth(), d->GetWidget()->width());
    const int screen = d->GetWidget()->screen()->geometry().height();
    // The maximum height is the screen height less one, lowered by each closed band's delta and
    // raised again as each band opens.
    EXPECT_EQ(d->GetLayout().GetMaxHeight(), screen - 1 + AttachDelta() + VoiceDelta());
    d->ToggleVoiceSection();
    EXPECT_EQ(d->GetLayout().GetMaxHeight(), screen - 1 + AttachDelta());
    d->ToggleAttachSection(1);
    EXPECT_EQ(d->GetLayout().GetMaxHeight(), screen - 1);
    EXPECT_EQ(d->GetWidget()->maximumHeight(), screen - 1);
}

TEST_F(SectionsTest, ResizingStretchesTheBodyAndKeepsTheRowsAnchored)
{
    CSendMailDlg* d = Open(1);
    QWidget* window = d->GetWidget();
    window->show();
    const QRect body = Item(d, IDC_BODY)->geometry();
    const QRect send = Item(d, IDOK)->geometry();
    const QRect cancel = Item(d, IDCANCEL)->geometry();
    const QRect to = Item(d, IDC_TO)->geometry();
    const QRect picture = Item(d, IDC_PICTURE)->geometry();
    // The window grows 40 wide and 60 high. The body takes both, OK moves with the bottom-right
    // corner, Cancel moves only down, the To field widens and the picture moves right.
    window->resize(window->width() + 40, window->height() + 60);
    zuptest::PumpEvents();
    EXPECT_EQ(Item(d, IDC_BODY)->geometry(), body.adjusted(0, 0, 40, 60));
    EXPECT_EQ(Item(d, IDOK)->geometry(), send.translated(40, 60));
    EXPECT_EQ(Item(d, IDCANCEL)->geometry(), cancel.translated(0, 60));
    EXPECT_EQ(Item(d, IDC_TO)->geometry(), to.adjusted(0, 0, 40, 0));
    EXPECT_EQ(Item(d, IDC_PICTURE)->geometry(), picture.translated(40, 0));
    // A section change after the resize still moves the rows by the section's height.
    const int before = window->height();
    d->ToggleVoiceSection();
    zuptest::PumpEvents();
    // After the resize, a voice toggle still adds its band and a row (RowHeight - VoiceDelta), and
    // the body keeps its extra 60.
    EXPECT_EQ(window->height() - before, RowHeight() - VoiceDelta());
    EXPECT_EQ(Item(d, IDC_BODY)->height(), body.height() + 60);
}

// The picture a header piece shows, as the bitmap it was cut from.
int ShownBitmap(const CSendMailDlg* d, int id)
{
    const auto* piece = dynamic_cast<const BCStaticBitmap*>(Item(d, id));
    // 0 means the control is not a bitmap piece or holds no images; -1 below means no candidate
    // matches the picture.
    if (piece == nullptr || piece->GetImageList() == nullptr)
        return 0;
    const QImage shown = piece->GetImageList()->Image(0);
    for (const int bitmap : {IDB_VOICE_BAR_CLOSED, IDB_VOICE_BAR_OPEN, IDB_ATTACH_BAR_CLOSED,
                             IDB_ATTACH_BAR_OPEN, IDB_LEFT_CAP, IDB_RIGHT_CAP}) {
        CImageList source;
        // Each candidate bitmap is cut at the shown image's width with the same mask colour, and
        // its first image is compared with what the piece shows.
        source.Create(bitmap, shown.width(), 1, 0xFF00FF);
        if (source.Image(0) == shown)
            return bitmap;
    }
    return -1;
}

TEST_F(SectionsTest, HeadersAreDrawnFromTheBitmapsOfTheSectionState)
{
    struct Case {
        bool voice;
        bool attach;
        int voiceHeader;
        int ownRowHeader; // 0 when hidden
        int sharedHeader; // 0 when hidden
    };
    const Case cases[] = {
        {false, false, IDB_VOICE_BAR_CLOSED, 0, IDB_ATTACH_BAR_CLOSED},
        {true, false, IDB_VOICE_BAR_OPEN, IDB_ATTACH_BAR_CLOSED, 0},
        {false, true, IDB_VOICE_BAR_CLOSED, IDB_ATTACH_BAR_OPEN, 0},
        {true, true, IDB_VOICE_BAR_OPEN, IDB_ATTACH_BAR_OPEN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " attachments " << c.attach);
        CSendMailDlg* d = Open(1);
        if (c.voice)
            d->ToggleVoiceSection();
        if (c.attach)
            d->ToggleAttachSection(c.voice ? 1 : 0);
        // grab() renders the window, so whatever the paint sets on the header pieces is in place
        // before they are read.
        d->GetWidget()->grab();
        EXPECT_EQ(ShownBitmap(d, IDC_VOICE_HEADER), c.voiceHeader);
        // Pieces hidden in a state are not checked.
        if (c.ownRowHeader != 0) {
            EXPECT_EQ(ShownBitmap(d, IDC_ATTACH_HEADER), c.ownRowHeader);
            EXPECT_EQ(ShownBitmap(d, IDC_ATTACH_RIGHT_CAP), IDB_RIGHT_CAP);
        }
        if (c.sharedHeader != 0) {
            EXPECT_EQ(ShownBitmap(d, IDC_SHARED_ATTACH_HEADER), c.sharedHeader);
            EXPECT_EQ(ShownBitmap(d, IDC_SHARED_RIGHT_CAP), IDB_RIGHT_CAP);
        }
        EXPECT_EQ(ShownBitmap(d, IDC_VOICE_RIGHT_CAP), IDB_RIGHT_CAP);
        EXPECT_EQ(ShownBitmap(d, IDC_VOICE_LEFT_CAP), IDB_LEFT_CAP);
        EXPECT_EQ(ShownBitmap(d, IDC_ATTACH_LEFT_CAP), IDB_LEFT_CAP);
        d->DestroyWindow();
    }
}

TEST_F(SectionsTest, WithoutSectionsThePaintLeavesTheHeadersAlone)
{
    CSendMailDlg* d = Open(0);
    // The window is rendered as in the test above, but here the header pieces must keep the
    // pictures set-up gave them.
    d->GetWidget()->grab();
    EXPECT_EQ(ShownBitmap(d, IDC_VOICE_RIGHT_CAP), IDB_LEFT_CAP) << "the set-up picture, never the paint's";
}

// These are the expected hot indexes over each header; -1 marks a header that must not react.
struct HotCase {
    bool voice;
    bool attach;
    int overVoice;
    int overOwnRow;
    int overShared;
};

TEST_F(SectionsTest, HeadersAreHotOnlyWhereTheyAreShown)
{
    // The voice header is index 0 in every state. The own-row attachment header is 1 while any
    // section is open, and the shared one is 2 only when both are closed.
    const HotCase cases[] = {
        {false, false, 0, -1, 2},
        {false, true, 0, 1, -1},
        {true, false, 0, 1, -1},
        {true, true, 0, 1, -1},
    };
    for (const HotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << " attachments " << c.attach);
        CSendMailDlg* d = Open(1);
        if (c.voice)
            d->ToggleVoiceSection();
        if (c.attach)
            d->ToggleAttachSection(c.voice ? 1 : 0);
        const std::pair<int, int> probes[] = {{IDC_VOICE_HEADER, c.overVoice},
                                              {IDC_ATTACH_HEADER, c.overOwnRow},
                                              {IDC_SHARED_ATTACH_HEADER, c.overShared}};
        for (const auto& [id, expected] : probes) {
            // From a place of the window's own: a hidden header may lie under another control,
            // which takes the pointer itself.
            MoveTo(d, Centre(d, IDC_SUBJECT_LABEL));
            MoveTo(d, Centre(d, id));
            EXPECT_EQ(d->GetHotIndex(), expected) << id;
            if (expected != -1) {
                // Headers share indexes with the address labels, and this flag tells a hot header
                // from a hot label.
                EXPECT_TRUE(d->IsHotItemHeader());
            }
            // The pointer becomes a hand only over a hot header.
            EXPECT_EQ(d->GetWidget()->cursor().shape(),
                      expected != -1 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        d->DestroyWindow();
    }
}

TEST_F(SectionsTest, LabelsLightUpUnderThePointer)
{
    CSendMailDlg* d = Open(1);
    auto* to = dynamic_cast<BCColorStatic*>(Item(d, IDC_TO_LABEL));
    auto* cc = dynamic_cast<BCColorStatic*>(Item(d, IDC_CC_LABEL));
    ASSERT_NE(to, nullptr);
    ASSERT_NE(cc, nullptr);
    // A hot label is drawn white on navy, and a cold one black on the window's Button palette
    // colour.
    const QColor navy(0, 0, 128);
    const QColor face = d->GetWidget()->palette().color(QPalette::Button);

    MoveTo(d, Centre(d, IDC_TO_LABEL));
    // The To label is index 0 and the CC label is 1.
    EXPECT_EQ(d->GetHotIndex(), 0);
    EXPECT_FALSE(d->IsHotItemHeader());
    EXPECT_EQ(to->BackgroundColor(), navy);
    EXPECT_EQ(to->TextColor(), QColor(Qt::white));

    MoveTo(d, Centre(d, IDC_CC_LABEL));
    EXPECT_EQ(d->GetHotIndex(), 1);
    EXPECT_EQ(to->TextColor(), QColor(Qt::black));
    EXPECT_EQ(to->BackgroundColor(), face);
    EXPECT_EQ(cc->BackgroundColor(), navy);

    // Straight from a label to a header: no label stays lit.
    MoveTo(d, Centre(d, IDC_VOICE_HEADER));
    EXPECT_EQ(d->GetHotIndex(), 0);
    EXPECT_TRUE(d->IsHotItemHeader());
    EXPECT_EQ(to->BackgroundColor(), face);
    EXPECT_EQ(cc->BackgroundColor(), face);

    // And from the To label to the voice header, which has the same index.
    MoveTo(d, Centre(d, IDC_TO_LABEL));
    EXPECT_EQ(to->BackgroundColor(), navy);
    MoveTo(d, Centre(d, IDC_VOICE_HEADER));
    EXPECT_EQ(d->GetHotIndex(), 0);
    EXPECT_EQ(to->BackgroundColor(), face);

    MoveTo(d, Centre(d, IDC_SUBJECT_LABEL));
    // The subject label is not a hot item, so the index drops to -1 and the arrow cursor returns.
    EXPECT_EQ(d->GetHotIndex(), -1);
    EXPECT_EQ(d->GetWidget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SectionsTest, APressWithoutAHotItemTogglesNothing)
{
    CSendMailDlg* d = Open(1);
    const int height = d->GetWidget()->height();
    zuptest::PointerPress(d->GetWidget(), Centre(d, IDC_SUBJECT_LABEL));
    // Released over the header: the press did not start on it.
    zuptest::PointerRelease(d->GetWidget(), Centre(d, IDC_VOICE_HEADER));
    // A release alone changes neither the height nor the voice state.
    EXPECT_EQ(d->GetWidget()->height(), height);
    EXPECT_FALSE(VoiceOpen(d));
}

TEST_F(SectionsTest, WithoutSectionsNoHeaderShowsAndTheBodyFillsTheSpace)
{
    // Open(0) builds the window with neither sections nor headers.
    CSendMailDlg* d = Open(0);
    d->GetWidget()->show();
    zuptest::PumpEvents();
    for (const int id :
         {IDC_VOICE_HEADER, IDC_VOICE_LEFT_CAP, IDC_VOICE_RIGHT_CAP, IDC_ATTACH_HEADER, IDC_ATTACH_LEFT_CAP,
          IDC_SHARED_ATTACH_HEADER, IDC_ATTACH_RIGHT_CAP, IDC_SHARED_RIGHT_CAP})
        EXPECT_TRUE(Item(d, id)->isHidden()) << id;
    const QRect body = Item(d, IDC_BODY)->geometry();
    // The body ends 6 pixels above Cancel, and Cancel sits two button heights above the window's
    // bottom.
    EXPECT_EQ(body.y() + body.height(), Item(d, IDCANCEL)->y() - 6);
    const int height = d->GetWidget()->height();
    EXPECT_EQ(Item(d, IDCANCEL)->y(), height - 2 * Item(d, IDOK)->height());
    // The attachment delta is still set, here from the template places Y(164) and Y(221).
    EXPECT_EQ(d->GetAttachDelta(), Y(164) - Y(221));
    // The minimum height is the current height less two header rows.
    EXPECT_EQ(d->GetMinHeight(0), height - 2 * RowHeight());
    EXPECT_EQ(d->GetWidget()->minimumHeight(), d->GetMinHeight(0));
    // Hidden headers take no hover, so the hot index stays -1 over their places.
    for (const int id : {IDC_VOICE_HEADER, IDC_SHARED_ATTACH_HEADER}) {
        MoveTo(d, Centre(d, id));
        EXPECT_EQ(d->GetHotIndex(), -1) << id;
    }
    // Growing the window stretches the body from where it is now.
    d->GetWidget()->resize(d->GetWidget()->width(), height + 30);
    zuptest::PumpEvents();
    EXPECT_EQ(Item(d, IDC_BODY)->geometry(), body.adjusted(0, 0, 0, 30));
}

} // namespace
} // namespace composetest

namespace composetest {
namespace {

// Keys through the window, as a person's keyboard sends them.
void Key(CSendMailDlg* d, Qt::Key key)
{
    QTest::keyClick(d->GetWidget()->windowHandle(), key);
}

QWidget* Focused(CSendMailDlg* d)
{
    return d->GetWidget()->focusWidget();
}

TEST_F(SectionsTest, TheKeyboardReachesTheLabelsAndHeadersAndPressesThem)
{
    // An empty To field holds the focus once the window is active.
    CSendMailDlg* d = Open(1, {.to = ""});
    QWidget* window = d->GetWidget();
    window->show();
    window->activateWindow();
    // Key events need the active window, so the test stops if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(Focused(d), Item(d, IDC_TO));

    // Tab order: the CC label, its field, the subject, the body, then the two headers.
    const int order[] = {IDC_CC_LABEL, IDC_CC,           IDC_SUBJECT,
                         IDC_BODY,     IDC_VOICE_HEADER, IDC_SHARED_ATTACH_HEADER};
    for (const int id : order) {
        Key(d, Qt::Key_Tab);
        EXPECT_EQ(Focused(d), Item(d, id)) << id;
    }
    const int height = window->height();
    // Enter on the shared-row header opens the attachments; the focus follows the header to its
    // own row, and does not press Send.
    Key(d, Qt::Key_Return);
    EXPECT_TRUE(AttachmentsOpen(d));
    EXPECT_FALSE(d->IsSending());
    EXPECT_EQ(Focused(d), Item(d, IDC_ATTACH_HEADER));
    // Space on the own-row header closes the attachments and sends the focus back to the shared
    // header. The height ends where it was before Return.
    Key(d, Qt::Key_Space);
    EXPECT_FALSE(AttachmentsOpen(d));
    EXPECT_EQ(Focused(d), Item(d, IDC_SHARED_ATTACH_HEADER));
    EXPECT_EQ(window->height(), height);

    // Backtab goes from the shared header back to the voice header.
    Key(d, Qt::Key_Backtab);
    ASSERT_EQ(Focused(d), Item(d, IDC_VOICE_HEADER));
    Key(d, Qt::Key_Space);
    EXPECT_TRUE(VoiceOpen(d));
    Key(d, Qt::Key_Tab);
    EXPECT_EQ(Focused(d), Item(d, IDC_RECORD)) << "the voice buttons come next; Play is off";

    // Space on a label opens Select Names from it.
    int fromTo = -1;
    // The Select Names dialog is answered as it opens: fromTo records 1 or 0 from its default
    // button id, and the dialog is cancelled.
    zuptest::ModalDialogAnswerer answer([&](CDialog& names) {
        fromTo = names.GetDefID() == 1001 ? 1 : 0;
        names.EndDialog(IDCANCEL);
    });
    Item(d, IDC_CC_LABEL)->setFocus(Qt::TabFocusReason);
    Key(d, Qt::Key_Space);
    EXPECT_EQ(fromTo, 0);
    Item(d, IDC_TO_LABEL)->setFocus(Qt::TabFocusReason);
    // Keypad Enter presses the To label as Space pressed the CC label, and neither sends the
    // message.
    Key(d, Qt::Key_Enter);
    EXPECT_EQ(fromTo, 1);
    EXPECT_FALSE(d->IsSending());
}

} // namespace
} // namespace composetest

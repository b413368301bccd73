/*
 * Tests CContactDropTarget alone on a plain QLineEdit. The target takes only drags carrying
 * ZUPContactFormat, and on a drop it posts WM_CONTACT_DROPPED to its window, with the user number
 * as wParam and its field id as lParam, instead of inserting text. A MessageRecorder stands in for
 * that window. Dropped pumps events before reading the recorder, because the messages are posted.
 * One test calls OnDragEnter, OnDragOver and OnDrop directly to show the state the target keeps
 * between calls.
 */
#include "CContactDropTarget.h"
#include "RecipientMessages.h"
#include "RecipientsFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>

namespace {
using namespace recipientstest;

struct Outcome {
    bool entered;
    bool moved;
    bool dropped;
};

// What a drag over the widget and a drop on it go through.
Outcome DragAndDrop(QWidget& widget, const QMimeData& data,
                    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    // Enter, move and drop are sent in that order at the edit's centre, offering copy and move
    // unless the caller restricts the actions.
    const QPoint at = widget.rect().center();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

class DropTargetTest : public ::testing::Test {
protected:
    std::vector<std::pair<WPARAM, LPARAM>> Dropped()
    {
        // Posted messages reach the recorder only during the pump, so reading them earlier would
        // give an empty list.
        zuptest::PumpEvents();
        std::vector<std::pair<WPARAM, LPARAM>> seen;
        for (const auto& message : window.Messages())
            seen.emplace_back(message.wParam, message.lParam);
        return seen;
    }

    zuptest::MessageRecorder window{WM_CONTACT_DROPPED};
    QLineEdit edit;
};

struct DropCase {
    std::int32_t field;
    quint32 userNumber;
};

class ContactDrop : public DropTargetTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ContactDrop, PostsTheUserNumberAndTheFieldAndLeavesTheTextToTheWindow)
{
    CContactDropTarget target(window.GetSafeHwnd(), GetParam().field);
    ASSERT_TRUE(target.Register(&edit));
    const auto data = ContactData(GetParam().userNumber);
    const Outcome outcome = DragAndDrop(edit, *data);
    EXPECT_TRUE(outcome.entered);
    EXPECT_TRUE(outcome.moved);
    EXPECT_TRUE(outcome.dropped);
    // The message must carry the full 32-bit number and the field, checked with field 0 and 1 and
    // with numbers up to 0xFFFFFFFF.
    const std::vector<std::pair<WPARAM, LPARAM>> expected{{GetParam().userNumber, GetParam().field}};
    EXPECT_EQ(Dropped(), expected);
    EXPECT_TRUE(edit.text().isEmpty()) << "the dragged text is not dropped into the edit";
}

INSTANTIATE_TEST_SUITE_P(Fields, ContactDrop,
                         ::testing::Values(DropCase{1, 12}, DropCase{0, 12}, DropCase{1, 0x01020304},
                                           DropCase{0, 0xFFFFFFFF}));

TEST_F(DropTargetTest, DataWithoutTheContactFormatIsRefused)
{
    CContactDropTarget target(window.GetSafeHwnd(), 1);
    ASSERT_TRUE(target.Register(&edit));

    QMimeData text;
    text.setText("someone@example.org");
    QMimeData otherCase;
    // Data in a format with some other name is refused just like plain text.
    otherCase.setData("corvanta zup user", QByteArray(4, '\x07'));
    for (const QMimeData* data : {&text, &otherCase}) {
        const Outcome outcome = DragAndDrop(edit, *data);
        EXPECT_FALSE(outcome.entered);
        EXPECT_FALSE(outcome.moved);
        EXPECT_FALSE(outcome.dropped);
    }
    EXPECT_TRUE(Dropped().empty());
    EXPECT_TRUE(edit.text().isEmpty());
}

TEST_F(DropTargetTest, AContactTooShortForItsNumberDropsNothing)
{
    CContactDropTarget target(window.GetSafeHwnd(), 1);
    ASSERT_TRUE(target.Register(&edit));
    QMimeData shortData;
    // Three bytes are one short of the four the number takes: enter still sees the format, but the
    // drop is refused and nothing is posted.
    shortData.setData(QString::fromLatin1(ZUPContactFormat), QByteArray(3, '\x01'));
    const Outcome outcome = DragAndDrop(edit, shortData);
    EXPECT_TRUE(outcome.entered);
    EXPECT_FALSE(outcome.dropped);
    EXPECT_TRUE(Dropped().empty());
}

TEST_F(DropTargetTest, ADisabledFieldOrADragThatCannotCopyIsRefused)
{
    CContactDropTarget target(window.GetSafeHwnd(), 1);
    ASSERT_TRUE(target.Register(&edit));
    const auto data = ContactData(12);

    // Offering only a move is refused, because only copying is taken, and a disabled edit refuses
    // even a proper contact.
    EXPECT_FALSE(DragAndDrop(edit, *data, Qt::MoveAction).entered);
    edit.setEnabled(false);
    const Outcome disabled = DragAndDrop(edit, *data);
    EXPECT_FALSE(disabled.entered);
    EXPECT_FALSE(disabled.dropped);
    EXPECT_TRUE(Dropped().empty());
}

TEST_F(DropTargetTest, TheFormatIsFoundOnEnterOnly)
{
    CContactDropTarget target(window.GetSafeHwnd(), 0);
    const auto contact = ContactData(77);
    QMimeData text;
    text.setText("x");

    // Before any enter, the target knows of no format, so it gives no effect and refuses the drop.
    EXPECT_EQ(target.OnDragOver(&edit, contact.get()), DROPEFFECT_NONE) << "nothing entered yet";
    EXPECT_FALSE(target.OnDrop(&edit, contact.get()));
    EXPECT_EQ(target.OnDragEnter(&edit, contact.get()), DROPEFFECT_COPY);
    // Without a window the enter changes nothing, so the contact format stays found.
    EXPECT_EQ(target.OnDragEnter(nullptr, &text), DROPEFFECT_NONE);
    EXPECT_EQ(target.OnDragOver(&edit, contact.get()), DROPEFFECT_COPY);
    // After a good enter, the target still reports no effect for data without the contact format.
    EXPECT_EQ(target.OnDragOver(&edit, &text), DROPEFFECT_NONE);
    EXPECT_TRUE(target.OnDrop(&edit, contact.get()));
    // An enter with text clears the state, so the same contact's drop is now refused, and only the
    // one drop for 77 on field 0 was posted.
    EXPECT_EQ(target.OnDragEnter(&edit, &text), DROPEFFECT_NONE);
    EXPECT_FALSE(target.OnDrop(&edit, contact.get()));
    const std::vector<std::pair<WPARAM, LPARAM>> expected{{77, 0}};
    EXPECT_EQ(Dropped(), expected);
}

TEST_F(DropTargetTest, RevokedTheEditTakesItsOwnDropsAgain)
{
    auto target = std::make_unique<CContactDropTarget>(window.GetSafeHwnd(), 1);
    ASSERT_TRUE(target->Register(&edit));
    // A second registration on the same edit fails.
    EXPECT_FALSE(target->Register(&edit));
    target->Revoke();
    // Revoke restores the edit's own acceptDrops setting, and the edit then takes the drop as
    // text, posting nothing.
    EXPECT_TRUE(edit.acceptDrops()) << "as the edit had it";
    const auto data = ContactData(12);
    EXPECT_TRUE(DragAndDrop(edit, *data).entered) << "the line edit takes text";
    EXPECT_TRUE(Dropped().empty());

    // Registered again, and deleted before the edit: the edit is left alone.
    ASSERT_TRUE(target->Register(&edit));
    // Deleting the target while it is registered hands drops back to the edit itself.
    target.reset();
    EXPECT_TRUE(DragAndDrop(edit, *data).entered);
    EXPECT_TRUE(Dropped().empty());
}

} // namespace

/*
 * Tests CDialog, a dialog class with Win32-style messages built over Qt widgets. The tests cover
 * building each known template into placed widgets, dialog units, modal runs with their own
 * message loop, data exchange between members and controls, and which control Enter presses.
 * ProbeDialog records WM_COMMAND values and lets a test hook initialisation and a private WM_PROBE
 * message. zuptest::ModalDialogAnswerer hands each test the running modal dialog to act on. The
 * later unnamed namespaces reuse ProbeDialog and ProbeTemplate from the first one.
 */
#include "CDialog.h"
#include "DataExchange.h"
#include "DialogTemplates.h"
#include "TestSupport.h"
#include "UpDownControl.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Offset from WM_USER, the base of the range meant for a program's own messages.
constexpr UINT WM_PROBE = WM_USER + 60;

// A small dialog with one line edit (100), one text (200), OK and Cancel.
const DialogTemplate ProbeTemplate{
    900,
    "Probe",
    120,
    80,
    DialogStyle::Caption | DialogStyle::SysMenu,
    "MS Sans Serif",
    8,
    {
        {100, ControlKind::Edit, {5, 5, 100, 12}, "", ControlStyle::TabStop | ControlStyle::Border},
        {200, ControlKind::Edit, {5, 20, 100, 30}, "", ControlStyle::Multiline | ControlStyle::TabStop},
        {1,
         ControlKind::PushButton,
         {5, 60, 40, 14},
         "&OK",
         ControlStyle::DefaultButton | ControlStyle::TabStop},
        {2, ControlKind::PushButton, {60, 60, 40, 14}, "&Cancel", ControlStyle::TabStop},
    },
};

class ProbeDialog : public CDialog {
public:
    ProbeDialog() : CDialog(ProbeTemplate) {}

    std::string line;
    std::string text;
    std::vector<UINT> commands;
    std::function<void(ProbeDialog&)> onInit;
    std::function<void(ProbeDialog&, WPARAM)> onProbe;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_PROBE is consumed here and answered with 1 only when onProbe is set; otherwise it
        // goes on to the base class.
        if (message == WM_PROBE && onProbe) {
            onProbe(*this, wParam);
            return 1;
        }
        if (message == WM_COMMAND)
            commands.push_back(static_cast<UINT>(wParam));
        return CDialog::WindowProc(message, wParam, lParam);
    }

protected:
    BOOL OnInitDialog() override
    {
        // The base set-up runs first, so onInit can already post to the dialog's handle or end the
        // dialog.
        CDialog::OnInitDialog();
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    void DoDataExchange(CDataExchange& dx) override
    {
        DDX_Text(dx, 100, line);
        DDX_Text(dx, 200, text);
    }
};

class TemplateBuild : public ::testing::TestWithParam<int> {};

class PlainDialog : public CDialog {
public:
    explicit PlainDialog(const DialogTemplate& t) : CDialog(t) {}
};

TEST_P(TemplateBuild, EveryControlStandsAtItsIdWithItsRectangleTextAndStyle)
{
    const DialogTemplate* dialogTemplate = FindDialogTemplate(GetParam());
    ASSERT_NE(dialogTemplate, nullptr);
    PlainDialog dialog(*dialogTemplate);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetDialog()->windowTitle().toStdString(), dialogTemplate->caption);
    EXPECT_EQ(dialog.GetDialog()->size(),
              QSize(dialog.Units().X(dialogTemplate->width), dialog.Units().Y(dialogTemplate->height)));
    // Counts widget children only: each template control, IDC_STATIC ones included, must become
    // exactly one widget.
    int built = 0;
    for (QObject* child : dialog.GetDialog()->children())
        built += child->isWidgetType() ? 1 : 0;
    EXPECT_EQ(built, static_cast<int>(dialogTemplate->controls.size()));

    for (const DialogControl& control : dialogTemplate->controls) {
        // Controls with IDC_STATIC are not looked up by id.
        if (control.id == IDC_STATIC)
            continue;
        SCOPED_TRACE(control.id);
        // A screen reader can say what each control is, and the pointer shows what it does.
        EXPECT_FALSE(dialog.GetDlgItem(control.id)->accessibleName().isEmpty());
        if (control.kind != ControlKind::Frame) {
            EXPECT_FALSE(dialog.GetDlgItem(control.id)->toolTip().isEmpty());
        }
        QWidget* widget = dialog.GetDlgItem(control.id);
        ASSERT_NE(widget, nullptr);
        // Converts the template rectangle with the dialog's own units, as DialogUnits::ToPixels
        // does below.
        const QRect rect = dialog.Units().ToPixels(control.rect);
        if (control.kind == ControlKind::ComboBox) {
            // The rectangle holds the open list too; closed, the drop-down is one line high.
            EXPECT_EQ(widget->geometry().topLeft(), rect.topLeft());
            EXPECT_EQ(widget->width(), rect.width());
            // Closed, the combo box is as high as the smaller of its rectangle and its preferred
            // height, and that must be below the rectangle's height.
            EXPECT_EQ(widget->height(), std::min(rect.height(), widget->sizeHint().height()));
            EXPECT_LT(widget->height(), rect.height());
        } else {
            EXPECT_EQ(widget->geometry(), rect);
        }
        // The Hidden and Disabled style bits must match the widget's visibility and enabled state.
        EXPECT_EQ(widget->isHidden(), (control.style & ControlStyle::Hidden) != 0);
        EXPECT_EQ(widget->isEnabled(), (control.style & ControlStyle::Disabled) == 0);
        switch (control.kind) {
        case ControlKind::Static:
            EXPECT_EQ(dynamic_cast<QLabel*>(widget)->text(), StaticText(control.text));
            break;
        case ControlKind::Edit:
            // Multiline edits become QPlainTextEdit and single-line edits become QLineEdit.
            if (control.style & ControlStyle::Multiline)
                EXPECT_NE(dynamic_cast<QPlainTextEdit*>(widget), nullptr);
            else {
                const auto* edit = dynamic_cast<QLineEdit*>(widget);
                ASSERT_NE(edit, nullptr);
                // What is typed in a password edit never shows.
                EXPECT_EQ(edit->echoMode() == QLineEdit::Password,
                          (control.style & ControlStyle::Password) != 0);
            }
            break;
        case ControlKind::CheckBox: {
            const auto* box = dynamic_cast<QCheckBox*>(widget);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text().toStdString(), control.text);
            break;
        }
        case ControlKind::PushButton: {
            auto* button = dynamic_cast<QPushButton*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text().toStdString(), control.text);
            EXPECT_EQ(button->isDefault(), (control.style & ControlStyle::DefaultButton) != 0);
            break;
        }
        case ControlKind::ListBox:
        case ControlKind::ListView:
            EXPECT_NE(dynamic_cast<QListWidget*>(widget), nullptr);
            break;
        case ControlKind::Slider:
            // Sliders are built with a maximum of 100.
            EXPECT_EQ(dynamic_cast<QSlider*>(widget)->maximum(), 100);
            break;
        case ControlKind::Spin:
            EXPECT_NE(dynamic_cast<UpDownControl*>(widget), nullptr);
            break;
        case ControlKind::Bitmap:
            // Bitmap controls that name a resource must show a loaded picture; those without one
            // are not checked.
            if (control.resource != 0) {
                const QLabel* label = dynamic_cast<QLabel*>(widget);
                ASSERT_NE(label, nullptr);
                EXPECT_FALSE(label->pixmap().isNull()) << "bitmap " << control.resource;
            }
            break;
        default:
            break;
        }
    }
    // An id absent from the template gives nullptr.
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllTemplates, TemplateBuild, ::testing::Values(102, 104, 146));

TEST(DialogTemplates, UnknownTemplateIsNull)
{
    EXPECT_EQ(FindDialogTemplate(103), nullptr);
}

TEST(DialogUnits, FollowTheBaseUnitsOfTheFont)
{
    // With base units 6 by 13, X scales by 6/4 and Y by 13/8, so X(4) is 6 and Y(8) is 13. The
    // expected rectangle matches converting both corners and subtracting: left 43 gives 64.5,
    // rounded to 65, and right 192 gives 288, so the width is 223. Top 11 gives 18 and bottom 23
    // gives 37, so the height is 19.
    const DialogUnits units(6, 13);
    EXPECT_EQ(units.X(4), 6);
    EXPECT_EQ(units.Y(8), 13);
    EXPECT_EQ(units.ToPixels({43, 11, 149, 12}), QRect(65, 18, 223, 19));
}

TEST(ModalDialog, NestedLoopDeliversPostedMessagesAndEndsByEndDialog)
{
    ProbeDialog dialog;
    std::vector<WPARAM> seen;
    // Posted during initialisation, so the modal loop must still deliver a message that was queued
    // around its start.
    dialog.onInit = [&](ProbeDialog& d) { PostMessage(d.GetSafeHwnd(), WM_PROBE, 1, 0); };
    dialog.onProbe = [&](ProbeDialog& d, WPARAM w) {
        seen.push_back(w);
        if (w == 1)
            PostMessage(d.GetSafeHwnd(), WM_PROBE, 2, 0);
        else
            d.EndDialog(7);
    };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2}));
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "an ended modal dialog takes no more messages";
}

TEST(ModalDialog, EndDialogDuringInitialisationEndsWithoutALoop)
{
    ProbeDialog dialog;
    // EndDialog called before any loop runs must still make DoModal return the code given.
    dialog.onInit = [](ProbeDialog& d) { d.EndDialog(0); };
    EXPECT_EQ(dialog.DoModal(), 0);
}

TEST(ModalDialog, OkTakesTheControlsAndCancelDoesNot)
{
    ProbeDialog accepted;
    accepted.line = "start";
    // Clears the edit, types into it and clicks OK; accepting then copies the edit's text into
    // line.
    zuptest::ModalDialogAnswerer answer([](CDialog& d) {
        auto* edit = d.GetDlgItemAs<QLineEdit>(100);
        edit->clear();
        QTest::keyClicks(edit, "typed");
        QTest::mouseClick(d.GetDlgItemAs<QPushButton>(IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(accepted.DoModal(), IDOK);
    EXPECT_EQ(accepted.line, "typed");
    // Typing reports EN_CHANGE for control 100 through WM_COMMAND; MAKEWPARAM puts the id in the
    // low word and the code in the high word.
    EXPECT_NE(std::find(accepted.commands.begin(), accepted.commands.end(), MAKEWPARAM(100, EN_CHANGE)),
              accepted.commands.end());

    ProbeDialog cancelled;
    cancelled.line = "start";
    zuptest::ModalDialogAnswerer escape([](CDialog& d) {
        QTest::keyClicks(d.GetDlgItemAs<QLineEdit>(100), "x");
        QTest::keyClick(d.GetDialog(), Qt::Key_Escape);
    });
    // Escape cancels, and line keeps its start value because a cancelled dialog does not read the
    // controls back.
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.line, "start");
}

TEST(ModalDialog, TheCloseBoxCancels)
{
    ProbeDialog dialog;
    // Closing the window through its close box counts as Cancel.
    zuptest::ModalDialogAnswerer close([](CDialog& d) { d.GetDialog()->close(); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(ModalDialog, BatchModeAnswersCancelWithoutShowing)
{
    // The variable is removed right after DoModal, so the other tests show their dialogs normally.
    setenv("ZUP_EMAIL_BATCH", "1", 1);
    ProbeDialog dialog;
    bool initialised = false;
    dialog.onInit = [&](ProbeDialog&) { initialised = true; };
    const INT_PTR result = dialog.DoModal();
    unsetenv("ZUP_EMAIL_BATCH");
    EXPECT_EQ(result, IDCANCEL);
    // onInit never fires, so batch mode answers before initialisation runs.
    EXPECT_FALSE(initialised);
}

TEST(DataExchange, MultiLineTextCarriesCrLfLineEnds)
{
    ProbeDialog dialog;
    // The input mixes LF, a lone CR and CRLF. The control shows each as one line break, and
    // reading back writes every break as CRLF.
    dialog.text = "one\ntwo\rthree\r\nfour";
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetDlgItemAs<QPlainTextEdit>(200)->toPlainText(),
              QStringLiteral("one\ntwo\nthree\nfour"));
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.text, "one\r\ntwo\r\nthree\r\nfour");
}

TEST(DataExchange, TextIsUtf8BothWays)
{
    ProbeDialog dialog;
    // Members hold UTF-8 bytes, the control holds the decoded QString, and reading back encodes
    // the text again.
    dialog.line = "Grüße, Jürgen — 😀";
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetDlgItemAs<QLineEdit>(100)->text(), QString::fromUtf8("Grüße, Jürgen — 😀"));
    dialog.GetDlgItemAs<QLineEdit>(100)->setText(QString::fromUtf8("Ωmega"));
    dialog.UpdateData(true);
    EXPECT_EQ(dialog.line, "Ωmega");
}

TEST(ModelessDialog, CreateOnceAndGetsAHandle)
{
    ProbeDialog dialog;
    EXPECT_TRUE(dialog.Create());
    // Create gives a handle but leaves the window hidden, and a second Create is refused.
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(dialog.GetDialog()->isVisible());
    EXPECT_FALSE(dialog.Create());
}

} // namespace

namespace {
TEST(Dialog, ADialogObjectMayOutliveTheWindowItRanOver)
{
    // The parent lives on the heap so that it can be destroyed while the child object still
    // exists.
    auto parent = std::make_unique<ProbeDialog>();
    ASSERT_TRUE(parent->Create());
    // Naming the parent puts the child's widget inside the parent's widget tree.
    CDialog child(ProbeTemplate, parent.get());
    ASSERT_TRUE(child.Create());
    parent.reset();
    // The parent's widget took the child's with it; the child object must not delete it again.
    EXPECT_EQ(child.GetWidget(), nullptr);
}
} // namespace

namespace {
TEST(Dialog, AModelessDialogIsCentredWhenItsTemplateAsks)
{
    // Template 102 asks to be centred, so the window's centre must lie within 2 pixels of the
    // available screen area's centre.
    CDialog centred(*FindDialogTemplate(102));
    ASSERT_TRUE(centred.Create());
    const QWidget* window = centred.GetWidget();
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    EXPECT_LE((QRect(window->pos(), window->size()).center() - screenCentre).manhattanLength(), 2);

    ProbeDialog plain;
    ASSERT_TRUE(plain.Create());
    // The probe template makes no such request, and Qt sets WA_Moved only after an explicit move,
    // so the window was never placed.
    EXPECT_FALSE(plain.GetWidget()->testAttribute(Qt::WA_Moved));
}
} // namespace

namespace {
// A list (300), a picture button (301), OK and Cancel.
const DialogTemplate DefaultIdTemplate{
    901,
    "Default",
    120,
    80,
    DialogStyle::Caption | DialogStyle::SysMenu,
    "MS Sans Serif",
    8,
    {
        {300, ControlKind::ListBox, {5, 5, 60, 40}, "", ControlStyle::TabStop},
        {301, ControlKind::OwnerDrawButton, {70, 5, 16, 12}, "", ControlStyle::TabStop},
        {1,
         ControlKind::PushButton,
         {5, 60, 40, 14},
         "&OK",
         ControlStyle::DefaultButton | ControlStyle::TabStop},
        {2, ControlKind::PushButton, {60, 60, 40, 14}, "&Cancel", ControlStyle::TabStop},
    },
};

// Counts BN_CLICKED from control 301 and otherwise behaves as the base class.
class DefaultIdDialog : public CDialog {
public:
    DefaultIdDialog() : CDialog(DefaultIdTemplate) {}
    int pictureClicks = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && wParam == MAKEWPARAM(301, BN_CLICKED))
            ++pictureClicks;
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

TEST(DialogDefaultId, EnterPressesTheDefaultControlEvenAPictureButton)
{
    DefaultIdDialog dialog;
    zuptest::ModalDialogAnswerer answer([&](CDialog& d) {
        // The default id starts at IDOK, the button whose template style is DefaultButton.
        EXPECT_EQ(d.GetDefID(), IDOK);
        QWidget* list = d.GetDlgItem(300);
        list->setFocus();
        // Making the picture button the default removes the default look from OK.
        d.SetDefID(301);
        EXPECT_FALSE(d.GetDlgItemAs<QPushButton>(IDOK)->isDefault());
        // Return and keypad Enter both press the default control even while the list has focus,
        // and the dialog stays open because the picture button does not end it.
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(list, Qt::Key_Enter);
        EXPECT_EQ(dialog.pictureClicks, 2);
        EXPECT_TRUE(d.IsModalRunning());

        // A disabled default control takes Enter and does nothing with it.
        d.GetDlgItem(301)->setEnabled(false);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(dialog.pictureClicks, 2);
        EXPECT_TRUE(d.IsModalRunning());
        d.GetDlgItem(301)->setEnabled(true);

        // With OK as the default again, Return presses OK, DoModal ends with IDOK, and the picture
        // count stays at 2.
        d.SetDefID(IDOK);
        EXPECT_TRUE(d.GetDlgItemAs<QPushButton>(IDOK)->isDefault());
        QTest::keyClick(list, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.pictureClicks, 2);
}

TEST(DialogDefaultId, AFocusedPushButtonTakesEnterItself)
{
    DefaultIdDialog dialog;
    zuptest::ModalDialogAnswerer answer([](CDialog& d) {
        // The picture button is the default, yet a focused push button takes Enter for itself:
        // Cancel ends the dialog and no picture click is counted.
        d.SetDefID(301);
        QWidget* cancel = d.GetDlgItem(IDCANCEL);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.pictureClicks, 0);
}
} // namespace

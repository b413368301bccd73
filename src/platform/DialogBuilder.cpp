/*
 * Creates Qt widgets for a dialog template. BuildDialog sizes the dialog in dialog units and, for
 * each control, asks the window's factory first and falls back to CreateStandardControl, which
 * maps the control kind and its style bits onto a Qt widget class. Each widget is placed at its
 * rectangle converted to pixels, enabled and shown by its style, and named by its id. StaticText
 * strips mnemonic ampersands for labels and group titles.
 */
#include "DialogBuilder.h"

#include "AnimationControl.h"
#include "DialogUnits.h"
#include "Resources.h"
#include "UpDownControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <algorithm>

namespace {
bool Has(const DialogControl& control, std::uint32_t style)
{
    // True when any of the given bits is set.
    return (control.style & style) != 0;
}

bool IsStaticKind(ControlKind kind)
{
    return kind == ControlKind::Static || kind == ControlKind::Bitmap || kind == ControlKind::Frame ||
           kind == ControlKind::GroupBox;
}

QWidget* CreateLabel(const DialogControl& control, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // Centred text is not word-wrapped while left-aligned text is; both sit at the top of the
    // rectangle.
    const Qt::Alignment horizontal = Has(control, ControlStyle::Centre) ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setWordWrap(!Has(control, ControlStyle::Centre));
    if (Has(control, ControlStyle::Sunken))
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A bitmap is always placed top left, whatever its Centre bit, and with resource 0 it is left
    // empty.
    if (control.kind == ControlKind::Bitmap) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (control.resource != 0)
            label->setPixmap(LoadBitmap(control.resource));
    } else {
        label->setText(StaticText(control.text));
        // The accessible name is the text with its mnemonic ampersands already removed.
        label->setAccessibleName(label->text());
    }
    return label;
}

QWidget* CreateEdit(const DialogControl& control, QWidget* parent)
{
    if (Has(control, ControlStyle::Multiline)) {
        auto* edit = new QPlainTextEdit(parent);
        // The vertical scroll bar appears only with the VScroll style; without it there is none at
        // all.
        edit->setVerticalScrollBarPolicy(Has(control, ControlStyle::VScroll) ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
        // Tab moves the focus out of a multi-line edit instead of typing a tab.
        edit->setTabChangesFocus(true);
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    // Password applies only to single-line edits; a multi-line edit has returned above.
    if (Has(control, ControlStyle::Password))
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QWidget* CreateList(const DialogControl& control, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    // An icon view shows 32-pixel icons that reflow on resize and cannot be dragged about, and it
    // always allows extended selection.
    if (control.kind == ControlKind::ListView) {
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(32, 32));
        list->setResizeMode(QListView::Adjust);
        list->setMovement(QListView::Static);
        list->setWordWrap(true);
    }
    list->setSortingEnabled(Has(control, ControlStyle::Sorted));
    list->setSelectionMode(Has(control, ControlStyle::ExtendedSel) || control.kind == ControlKind::ListView
                               ? QAbstractItemView::ExtendedSelection
                               : QAbstractItemView::SingleSelection);
    return list;
}
} // namespace

QString StaticText(const char* text)
{
    const QString source = QString::fromUtf8(text);
    QString shown;
    // A lone '&' is dropped, and '&&' keeps one '&' and skips the second: "Save && &Exit" gives
    // "Save & Exit", and a trailing '&' vanishes.
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] != u'&')
            shown += source[i];
        else if (i + 1 < source.size() && source[i + 1] == u'&')
            shown += source[++i];
    }
    return shown;
}

QWidget* CreateStandardControl(const DialogControl& control, QWidget* parent)
{
    switch (control.kind) {
    case ControlKind::Static:
    case ControlKind::Bitmap:
        return CreateLabel(control, parent);
    case ControlKind::Frame: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        return frame;
    }
    case ControlKind::Edit:
        return CreateEdit(control, parent);
    case ControlKind::PushButton: {
        // The raw template text goes to the button, which reads '&' as a mnemonic marker itself.
        auto* button = new QPushButton(QString::fromUtf8(control.text), parent);
        button->setDefault(Has(control, ControlStyle::DefaultButton));
        return button;
    }
    case ControlKind::OwnerDrawButton: {
        // An owner-drawn button is an icon-only tool button with no text.
        auto* button = new QToolButton(parent);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return button;
    }
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(StaticText(control.text), parent);
        group->setAccessibleName(group->title());
        return group;
    }
    case ControlKind::ListBox:
    case ControlKind::ListView:
        return CreateList(control, parent);
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        // The range is always 0 to 100, whatever the template says.
        slider->setRange(0, 100);
        return slider;
    }
    case ControlKind::Spin:
        return new UpDownControl(parent);
    case ControlKind::Animation:
        return new AnimationControl(parent);
    case ControlKind::ComboBox:
        return new QComboBox(parent);
    case ControlKind::CheckBox:
        return new QCheckBox(QString::fromUtf8(control.text), parent);
    }
    // Null for a kind value outside the enumerators.
    return nullptr;
}

std::vector<BuiltControl> BuildDialog(const DialogTemplate& dialogTemplate, QWidget& dialog,
                                      const DialogUnits& units, const ControlFactory& custom)
{
    dialog.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    // The template's width and height convert with the same units as the controls, so a control at
    // the right edge lines up with the dialog's edge.
    dialog.resize(units.X(dialogTemplate.width), units.Y(dialogTemplate.height));
    std::vector<BuiltControl> built;
    built.reserve(dialogTemplate.controls.size());
    for (const DialogControl& control : dialogTemplate.controls) {
        // The window's factory is asked first; no factory, or null from it, gives the standard
        // control.
        QWidget* widget = custom ? custom(control, &dialog) : nullptr;
        if (widget == nullptr)
            widget = CreateStandardControl(control, &dialog);
        QRect geometry = units.ToPixels(control.rect);
        // A drop-down's rectangle includes its open list, as on Windows; closed it is one line.
        if (control.kind == ControlKind::ComboBox)
            geometry.setHeight(std::min(geometry.height(), widget->sizeHint().height()));
        widget->setGeometry(geometry);
        // A static control is transparent to hit-testing unless it asks for notifications: the
        // pointer over it, moves without a button included, belongs to the dialog.
        if (IsStaticKind(control.kind))
            widget->setAttribute(Has(control, ControlStyle::Notify) ? Qt::WA_NoMousePropagation
                                                                    : Qt::WA_TransparentForMouseEvents);
        widget->setEnabled(!Has(control, ControlStyle::Disabled));
        widget->setVisible(!Has(control, ControlStyle::Hidden));
        // Every static control shares IDC_STATIC, so only controls with an id of their own get it
        // as their object name.
        if (control.id != IDC_STATIC)
            widget->setObjectName(QString::number(control.id));
        // The stored pointer points into the template's vector and is valid only while the
        // template lives unchanged.
        built.push_back({&control, widget});
    }
    return built;
}

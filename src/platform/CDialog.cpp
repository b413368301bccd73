/*
 * Builds a Qt dialog from a dialog template and makes it act as a message-driven window:
 * DialogWidget and the control connections turn key, close, size, paint, mouse, click, edit,
 * up-down and slider events into WindowProc calls. Build makes the widget once, records each
 * numbered control by id and connects its notifications. Create shows it modeless, and DoModal
 * runs a ModalLoop until EndDialog. An EndDialog made during OnInitDialog is kept as a pending
 * result.
 */
#include "CDialog.h"

#include "BatchMode.h"
#include "DataExchange.h"
#include "ModalLoop.h"
#include "UpDownControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolTip>

namespace {
// One hook for the whole process, held in a function-local static; SetModalHook replaces it, and
// each DoModal that enters its loop queues a copy of it.
CDialog::ModalHook& ModalHookSlot()
{
    static CDialog::ModalHook hook;
    return hook;
}

// Packs x into the low word and y into the high word, as mouse messages carry them.
LPARAM PointParam(const QPoint& point)
{
    return MAKELPARAM(point.x(), point.y());
}
} // namespace

// The widget side of a dialog: turns Qt's events into the window's messages.
class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog& owner, QWidget* parent) : QDialog(parent), m_owner(owner)
    {
        // Mouse tracking delivers move events with no button held, so the window gets WM_MOUSEMOVE
        // while the pointer merely passes over.
        setMouseTracking(true);
    }

    // Escape and other rejects become a click on IDCANCEL, so the window's OnCancel, not QDialog,
    // decides whether the dialog closes.
    void reject() override { m_owner.WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter goes to the default control first; when PressDefaultControl declines it, QDialog
        // handles the key itself.
        if (!enter || !m_owner.PressDefaultControl())
            QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The close is refused here; WM_CLOSE reaches OnCancel, and only EndDialog ends the
        // dialog.
        event->ignore();
        m_owner.WindowProc(WM_CLOSE, 0, 0);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        // Minimised is tested first, so it wins if both states are set.
        const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        m_owner.WindowProc(WM_SIZE, kind, MAKELPARAM(width(), height()));
    }
    // The window picks what its pictures show before anything is drawn.
    void paintEvent(QPaintEvent* event) override
    {
        m_owner.WindowProc(WM_PAINT, 0, 0);
        QDialog::paintEvent(event);
    }
    bool event(QEvent* event) override
    {
        // A control the pointer passes through still shows its tooltip.
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            // A control that is transparent for mouse events never receives the ToolTip event, so
            // the dialog finds it under the pointer and shows its tip on its behalf.
            if (const QWidget* control = TransparentControlAt(help->pos())) {
                QToolTip::showText(help->globalPos(), control->toolTip(), const_cast<QWidget*>(control));
                return true;
            }
        }
        return QDialog::event(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_owner.WindowProc(WM_MOUSEMOVE, 0, PointParam(event->position().toPoint()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_owner.WindowProc(WM_LBUTTONDOWN, 0, PointParam(event->position().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_owner.WindowProc(WM_LBUTTONUP, 0, PointParam(event->position().toPoint()));
    }

private:
    const QWidget* TransparentControlAt(QPoint point) const
    {
        // Direct children are walked from last to first, so the one stacked on top wins; their
        // geometry and the point are both in the dialog's coordinates.
        const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (auto control = controls.crbegin(); control != controls.crend(); ++control)
            if ((*control)->isVisible() && (*control)->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                !(*control)->toolTip().isEmpty() && (*control)->geometry().contains(point))
                return *control;
        return nullptr;
    }

    CDialog& m_owner;
};

CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* parent)
    : m_template(dialogTemplate), m_parent(parent)
{
}

CDialog::~CDialog() = default;

void CDialog::SetModalHook(ModalHook hook)
{
    ModalHookSlot() = std::move(hook);
}

QDialog* CDialog::GetDialog() const
{
    return static_cast<QDialog*>(GetWidget());
}

bool CDialog::Build()
{
    // A window that already exists makes Build fail, so Create or DoModal on a dialog that still
    // has its window fails.
    if (GetWidget() != nullptr)
        return false;
    QWidget* parentWidget = m_parent != nullptr ? m_parent->GetWidget() : nullptr;
    auto widget = std::make_unique<DialogWidget>(*this, parentWidget);
    const std::uint32_t style = m_template.style;
    // The title hint alone gives no title-bar buttons; the style adds the system menu with close
    // and the minimise button, and AppWindow makes it a plain top-level window.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & DialogStyle::SysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & DialogStyle::MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (style & DialogStyle::AppWindow)
        flags = (flags & ~Qt::Dialog) | Qt::Window;
    widget->setWindowFlags(flags);
    // The units come from the widget's font and are made before BuildDialog, which takes them.
    m_units.emplace(widget->font());
    for (const BuiltControl& built :
         BuildDialog(m_template, *widget, *m_units, [this](const DialogControl&control, QWidget*parent) {
             return CreateControl(control, parent);
         })) {
        if (built.control->id == IDC_STATIC)
            continue;
        // When several controls carry DefaultButton, the last in template order becomes m_defId.
        if (built.control->style & ControlStyle::DefaultButton)
            m_defId = built.control->id;
        m_controls[built.control->id] = built.widget;
        ConnectNotifications(built.control->id, built.widget);
    }
    for (const ControlHelp& help : m_template.help) {
        // Help for an id with no control is passed over, and a null tip leaves the control's
        // tooltip as it is.
        if (QWidget* control = GetDlgItem(help.id)) {
            control->setAccessibleName(QString::fromUtf8(help.name));
            if (help.tip != nullptr)
                control->setToolTip(QString::fromUtf8(help.tip));
        }
    }
    // Without a sizing border, the size BuildDialog gave is fixed and the user cannot resize the
    // dialog.
    if (!(style & DialogStyle::SizingBorder))
        widget->setFixedSize(widget->size());
    AttachWidget(std::move(widget), m_template.caption);
    return true;
}

void CDialog::ConnectNotifications(int id, QWidget* widget)
{
    const WPARAM clicked = MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED);
    const WPARAM changed = MAKEWPARAM(static_cast<unsigned>(id), EN_CHANGE);
    // Each control gets at most one connection, chosen by the first cast that succeeds; the
    // control is the context object, so the connection ends with it.
    if (auto* button = dynamic_cast<QAbstractButton*>(widget))
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, clicked] { WindowProc(WM_COMMAND, clicked, 0); });
    else if (auto* edit = dynamic_cast<QLineEdit*>(widget))
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [this, changed] { WindowProc(WM_COMMAND, changed, 0); });
    else if (auto* text = dynamic_cast<QPlainTextEdit*>(widget))
        QObject::connect(text, &QPlainTextEdit::textChanged, text,
                         [this, changed] { WindowProc(WM_COMMAND, changed, 0); });
    else if (auto* slider = dynamic_cast<QSlider*>(widget))
        ConnectSlider(id, slider);
    else if (auto* spin = dynamic_cast<UpDownControl*>(widget))
        QObject::connect(spin, &UpDownControl::deltaPos, spin, [this, id](int delta) {
            // As an up-down of the default range (100 down to 0) proposes it: the right arrow,
            // towards the upper limit, proposes -1.
            NMUPDOWN change{{nullptr, static_cast<UINT_PTR>(id), UDN_DELTAPOS}, 0, -delta};
            WindowProc(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
        });
}

void CDialog::ConnectSlider(int id, QSlider* slider)
{
    // A user's action reaches the window with the slider already at its new place, as WM_HSCROLL
    // finds a trackbar; moves made by the window itself send nothing.
    const auto scroll = [this, id, slider](unsigned code) {
        const auto position = static_cast<unsigned>(slider->sliderPosition());
        // lParam carries the control's id, so the window tells sliders apart by id.
        WindowProc(WM_HSCROLL, MAKEWPARAM(code, position), id);
    };
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [scroll](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            scroll(TB_LINEDOWN);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            scroll(TB_LINEUP);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            scroll(TB_PAGEDOWN);
            break;
        case QAbstractSlider::SliderPageStepSub:
            scroll(TB_PAGEUP);
            break;
        case QAbstractSlider::SliderToMinimum:
            scroll(TB_TOP);
            break;
        case QAbstractSlider::SliderToMaximum:
            scroll(TB_BOTTOM);
            break;
        case QAbstractSlider::SliderMove:
            scroll(TB_THUMBTRACK);
            break;
        default:
            break;
        }
    });
    // A drag sends TB_THUMBTRACK for each move, then one TB_THUMBPOSITION on release.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                     [scroll] { scroll(TB_THUMBPOSITION); });
}

bool CDialog::Create()
{
    if (!Build())
        return false;
    // A modeless window with no owner is centred on its screen as its template asks; the
    // window may still move itself from OnInitDialog.
    QWidget* window = GetWidget();
    if ((m_template.style & DialogStyle::Centre) && window->screen() != nullptr) {
        const QRect screen = window->screen()->availableGeometry();
        window->move(screen.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    // A FALSE return from OnInitDialog leaves the focus where the window put it.
    if (OnInitDialog())
        SetDefaultFocus();
    return true;
}

INT_PTR CDialog::DoModal()
{
    if (IsBatchMode() || !Build())
        return IDCANCEL;
    // Cleared before OnInitDialog, so only an EndDialog made during this run counts.
    m_pendingResult.reset();
    if (OnInitDialog())
        SetDefaultFocus();
    int result;
    // An EndDialog from OnInitDialog ends the dialog here, without the loop or the hook.
    if (m_pendingResult) {
        result = *m_pendingResult;
    } else {
        if (const ModalHook& hook = ModalHookSlot())
            QTimer::singleShot(0, GetDialog(), [this, hook] { hook(*this); });
        // m_modalRunning tells EndDialog whether done() can end the loop or the result must wait.
        m_modalRunning = true;
        ModalLoop loop(m_parent, this);
        result = loop.Exec(*GetDialog(), IDCANCEL);
        m_modalRunning = false;
    }
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result)
{
    if (m_modalRunning) {
        // The boxes this dialog shows end with it, or its loop could not return.
        ModalLoop::EndLoopsOwnedBy(*this);
        GetDialog()->done(result);
    } else if (GetWidget() != nullptr) {
        m_pendingResult = result;
    }
}

void CDialog::SetDefID(int id)
{
    m_defId = id;
    // A push button is made default only if it is the control with this id; an id with no control
    // leaves no button default.
    for (QPushButton* button : GetWidget()->findChildren<QPushButton*>())
        button->setDefault(button == GetDlgItem(id));
}

bool CDialog::PressDefaultControl()
{
    // A push button with the focus takes Enter itself, as Qt's dialog gives it.
    const auto* focused = qobject_cast<const QPushButton*>(QApplication::focusWidget());
    if (focused != nullptr && focused->autoDefault() && focused->window() == GetWidget())
        return false;
    auto* control = qobject_cast<QAbstractButton*>(GetDlgItem(m_defId));
    if (control == nullptr)
        return false;
    // A hidden or disabled default button still takes the key, so Enter then does nothing rather
    // than reaching QDialog.
    if (control->isVisible() && control->isEnabled())
        control->click();
    return true;
}

void CDialog::SetDefaultFocus()
{
    for (const DialogControl& control : m_template.controls) {
        QWidget* widget = GetDlgItem(control.id);
        // isHidden is used instead of isVisible because the dialog may not be shown yet, and
        // isVisible would then be false for every control. The first tab stop in template order
        // gets the focus.
        if (widget != nullptr && (control.style & ControlStyle::TabStop) && widget->isEnabled() &&
            !widget->isHidden()) {
            widget->setFocus();
            return;
        }
    }
}

QWidget* CDialog::GetDlgItem(int id) const
{
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    if (GetWidget() == nullptr)
        return false;
    CDataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return true;
}

BOOL CDialog::OnInitDialog()
{
    // Fills the controls from the members; returning TRUE asks the caller to set the default
    // focus.
    UpdateData(false);
    return TRUE;
}

void CDialog::OnOK()
{
    UpdateData(true);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange&) {}

QWidget* CDialog::CreateControl(const DialogControl&, QWidget*)
{
    return nullptr;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Only clicks on IDOK and IDCANCEL, and WM_CLOSE, are handled here; other commands, such
        // as an edit change from either id, go on to CWnd.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) {
            OnOK();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return 0;
        }
        break;
    case WM_CLOSE:
        OnCancel();
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

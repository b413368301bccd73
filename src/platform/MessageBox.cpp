/*
 * Routes every box through one entry point. An owner that is gone gives the escape answer, a test
 * handler answers in place, batch runs print one line and take the default button, and otherwise a
 * QMessageBox runs in a ModalLoop over its owner. The type bits split into a button group (the low
 * four bits), an icon (the next four) and the default-button flag.
 */
#include "MessageBox.h"

#include "BatchMode.h"
#include "CWnd.h"
#include "ModalLoop.h"

#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
MessageBoxHandler& HandlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowBox(const MessageBoxRequest& request, CWnd* owner)
{
    QMessageBox box(IconOf(request.type), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), QMessageBox::NoButton,
                    owner != nullptr ? owner->GetWidget() : nullptr);
    // Plain text, so any markup in the message is shown as typed.
    box.setTextFormat(Qt::PlainText);
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    int firstId = IDOK;
    int secondId = IDCANCEL;
    switch (request.type & 0x0F) {
    case MB_OKCANCEL:
        first = box.addButton(QMessageBox::Ok);
        second = box.addButton(QMessageBox::Cancel);
        break;
    case MB_YESNO:
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
        firstId = IDYES;
        secondId = IDNO;
        break;
    // Any other button group gets a single OK, so second stays null and both the default and the
    // escape fall on it.
    default:
        first = box.addButton(QMessageBox::Ok);
        break;
    }
    box.setDefaultButton((request.type & MB_DEFBUTTON2) && second != nullptr ? second : first);
    box.setEscapeButton(second != nullptr ? second : first);
    ModalLoop loop(owner);
    // The exec result is not used: the answer comes from the clicked button, and 0 is only what an
    // ended loop would return.
    loop.Exec(box, 0);
    // Ended without a button (its window closed, the application quit): the escape answer.
    if (loop.Ended() || box.clickedButton() == nullptr)
        return EscapeButton(request.type);
    return box.clickedButton() == second && second != nullptr ? secondId : firstId;
}
} // namespace

int DefaultButton(UINT type)
{
    // Example: MB_YESNO | MB_DEFBUTTON2 gives IDNO, while MB_OK | MB_DEFBUTTON2 still gives IDOK,
    // having no second button.
    const bool second = (type & MB_DEFBUTTON2) != 0;
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return second ? IDCANCEL : IDOK;
    case MB_YESNO:
        return second ? IDNO : IDYES;
    default:
        return IDOK;
    }
}

int EscapeButton(UINT type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(HandlerSlot(), std::move(handler));
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    // An empty caption falls back to the default, which is also what a handler and the batch line
    // see.
    const MessageBoxRequest request{owner, text, caption.empty() ? DefaultMessageBoxCaption : caption, type};
    CWnd* const window = CWnd::FromHandle(owner);
    // A box for a window that is gone is not shown: nobody is there to answer it.
    if (owner != nullptr && window == nullptr)
        return EscapeButton(type);
    if (const MessageBoxHandler& handler = HandlerSlot()) {
        // Registered while the handler runs, so RunsFor(owner) holds and the owner is treated as
        // inside a modal loop, as it is with a shown box.
        const ModalLoop answeredInPlace(window);
        return handler(request);
    }
    if (IsBatchMode()) {
        // One line per box, whatever lines the text has: scripts read it line by line.
        std::string line = request.text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::fprintf(stderr, "ZUPEmail: %s: %s\n", request.caption.c_str(), line.c_str());
        return DefaultButton(type);
    }
    return ShowBox(request, window);
}

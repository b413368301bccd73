#pragma once
// Every message box and modal dialog runs here, owned by a window. A box blocks only its owner
// (window-modal), so the host's windows and other compose windows stay usable. A window that is
// destroyed while boxes it owns are up ends them, each with its escape answer (and so the boxes
// and dialogs those own), and is deleted only once all their loops have returned: a box's widget
// belongs to its owner's widget, and the handler that showed it is still on the stack.

#include <QPointer>

class CWnd;
class QDialog;

class ModalLoop {
public:
    // owner may be null: the box then blocks the whole application. dialogWindow is the modal
    // dialog's own window, whose boxes end with it.
    explicit ModalLoop(CWnd* owner, const CWnd* dialogWindow = nullptr);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Shows the dialog modal over the owner and runs its loop. The dialog's result, or escape when
    // the loop was ended for its owner or the owner was gone before it began.
    int Exec(QDialog& dialog, int escape);
    bool Ended() const { return m_ended; }

    static void EndLoopsOwnedBy(const CWnd& window);
    static bool RunsFor(const CWnd& window);
    // A window deleted outright (the plug-in unloading) is no owner to tell any more.
    static void ForgetOwner(const CWnd& window);

private:
    void End();

    CWnd* m_owner;
    const CWnd* const m_dialogWindow;
    ModalLoop* const m_outer;
    QPointer<QDialog> m_dialog;
    int m_escape = 0;
    bool m_ended = false;
};

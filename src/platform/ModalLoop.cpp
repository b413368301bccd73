#include "ModalLoop.h"

#include "CWnd.h"

#include <QDialog>
#include <algorithm>
#include <vector>

namespace {
// The loops running now, innermost last; all on the UI thread.
ModalLoop*& Innermost()
{
    static ModalLoop* innermost = nullptr;
    return innermost;
}
} // namespace

ModalLoop::ModalLoop(CWnd* owner, const CWnd* dialogWindow)
    : m_owner(owner), m_dialogWindow(dialogWindow), m_outer(Innermost())
{
    Innermost() = this;
    // A box for a window that is gone has nobody to answer it.
    m_ended = owner != nullptr && owner->GetSafeHwnd() == nullptr;
}

ModalLoop::~ModalLoop()
{
    // Loops end innermost first: a nested loop cannot outlive the one it runs in.
    Innermost() = m_outer;
    if (m_owner != nullptr && !RunsFor(*m_owner))
        m_owner->ModalLoopsEnded();
}

int ModalLoop::Exec(QDialog& dialog, int escape)
{
    m_escape = escape;
    if (m_ended)
        return escape;
    m_dialog = &dialog;
    QWidget* ownerWidget = m_owner != nullptr ? m_owner->GetWidget() : nullptr;
    dialog.setWindowModality(ownerWidget != nullptr && dialog.parentWidget() == ownerWidget
                                 ? Qt::WindowModal
                                 : Qt::ApplicationModal);
    const int result = dialog.exec();
    m_dialog = nullptr;
    return m_ended ? escape : result;
}

void ModalLoop::End()
{
    m_ended = true;
    if (m_dialog)
        m_dialog->done(m_escape);
}

void ModalLoop::EndLoopsOwnedBy(const CWnd& window)
{
    // Outermost first, so that a dialog ended here takes the boxes it owns with it.
    std::vector<ModalLoop*> loops;
    for (ModalLoop* loop = Innermost(); loop != nullptr; loop = loop->m_outer)
        loops.insert(loops.begin(), loop);
    std::vector<const CWnd*> owners{&window};
    std::vector<ModalLoop*> ending;
    for (ModalLoop* loop : loops) {
        if (loop->m_ended || std::find(owners.begin(), owners.end(), loop->m_owner) == owners.end())
            continue;
        ending.push_back(loop);
        if (loop->m_dialogWindow != nullptr)
            owners.push_back(loop->m_dialogWindow);
    }
    for (auto loop = ending.rbegin(); loop != ending.rend(); ++loop)
        (*loop)->End();
}

void ModalLoop::ForgetOwner(const CWnd& window)
{
    for (ModalLoop* loop = Innermost(); loop != nullptr; loop = loop->m_outer)
        if (loop->m_owner == &window)
            loop->m_owner = nullptr;
}

bool ModalLoop::RunsFor(const CWnd& window)
{
    for (const ModalLoop* loop = Innermost(); loop != nullptr; loop = loop->m_outer)
        if (loop->m_owner == &window)
            return true;
    return false;
}

/*
 * A QListWidget that keeps its items in case-insensitive order by inserting each at its place and
 * stores a contact pointer with each item. It tells its owner of keys, focus and double-clicks by
 * posting messages that carry the list's id. DeleteString frees the item only, never the contact.
 */
#include "CRecipientListBox.h"

#include "CWnd.h"
#include "RecipientMessages.h"
#include "UserDetails.h"

#include <QKeyEvent>

namespace {
constexpr int ContactRole = Qt::UserRole;
}

CRecipientListBox::CRecipientListBox(CWnd& owner, int id, QWidget* parent)
    : QListWidget(parent), m_owner(owner), m_id(id)
{
    // Sorted by our own insertion, case-insensitively as a list box sorts.
    setSortingEnabled(false);
    // Shift and control clicks can pick several contacts, which GetSelItems returns top to bottom.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

int CRecipientListBox::AddString(const std::string& text, UserDetails* contact)
{
    const QString shown = QString::fromStdString(text);
    int index = 0;
    // Equal texts go after existing ones: adding "bob" to Alice, Bob, Carol stops at Carol and
    // returns 2.
    while (index < count() && QString::compare(item(index)->text(), shown, Qt::CaseInsensitive) <= 0)
        ++index;
    auto* entry = new QListWidgetItem(shown);
    // Stored as void*, so GetContact must cast it back to the same type.
    entry->setData(ContactRole, QVariant::fromValue(static_cast<void*>(contact)));
    insertItem(index, entry);
    return index;
}

void CRecipientListBox::DeleteString(int index)
{
    delete takeItem(index);
}

std::string CRecipientListBox::GetText(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry != nullptr ? entry->text().toStdString() : std::string();
}

UserDetails* CRecipientListBox::GetContact(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry != nullptr ? static_cast<UserDetails*>(entry->data(ContactRole).value<void*>()) : nullptr;
}

int CRecipientListBox::FindContact(const UserDetails* contact) const
{
    for (int index = 0; index < count(); ++index)
        if (GetContact(index) == contact)
            return index;
    return -1;
}

std::vector<int> CRecipientListBox::GetSelItems() const
{
    std::vector<int> selected;
    for (int index = 0; index < count(); ++index)
        if (item(index)->isSelected())
            selected.push_back(index);
    return selected;
}

void CRecipientListBox::SetSel(int index, bool select)
{
    if (QListWidgetItem* entry = item(index))
        entry->setSelected(select);
}

void CRecipientListBox::Notify(unsigned message) const
{
    // Nothing is posted while the owner has no handle.
    if (const HWND owner = m_owner.GetSafeHwnd())
        PostMessage(owner, message, static_cast<WPARAM>(m_id), 0);
}

void CRecipientListBox::keyPressEvent(QKeyEvent* event)
{
    // The base class runs first, so Delete and Space are reported with the selection as the list
    // left it.
    QListWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Delete)
        Notify(WM_RECIPIENT_REMOVE);
    else if (event->key() == Qt::Key_Space)
        Notify(WM_RECIPIENT_ACTIVATE);
}

void CRecipientListBox::focusInEvent(QFocusEvent* event)
{
    Notify(WM_RECIPIENT_FOCUSED);
    QListWidget::focusInEvent(event);
}

void CRecipientListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    Notify(WM_RECIPIENT_ACTIVATE);
    QListWidget::mouseDoubleClickEvent(event);
}

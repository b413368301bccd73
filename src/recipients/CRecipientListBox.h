#pragma once
// The list box of the Select Names dialog: contacts sorted by their display text, several
// selectable at once. Delete, Space, gaining the focus and a double-click are posted to the
// dialog as WM_RECIPIENT_REMOVE, WM_RECIPIENT_ACTIVATE and WM_RECIPIENT_FOCUSED with the list's
// id, so that the dialog acts once the list has finished with the event.

#include <QListWidget>
#include <string>
#include <vector>

class CWnd;
struct UserDetails;

class CRecipientListBox : public QListWidget {
public:
    CRecipientListBox(CWnd& owner, int id, QWidget* parent);

    int GetDlgCtrlID() const { return m_id; }
    int GetCount() const { return count(); }

    // Inserts the text at its sorted place (case-insensitive) and returns its index.
    int AddString(const std::string& text, UserDetails* contact);
    void DeleteString(int index);
    std::string GetText(int index) const;
    UserDetails* GetContact(int index) const;
    // The index of the item standing for the contact, or -1.
    int FindContact(const UserDetails* contact) const;

    // Indexes of the selected items, top to bottom.
    std::vector<int> GetSelItems() const;
    void SetSel(int index, bool select = true);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Notify(unsigned message) const;

    CWnd& m_owner;
    const int m_id;
};

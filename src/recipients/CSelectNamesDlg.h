#pragma once
// The Select Names dialog (template 104): the contacts the host handed to a compose window in
// a source list, and a To and a Cc list to move them into (a Bcc list exists but is never
// shown). The compose window's typed addresses start in the recipient lists; an address no
// contact has becomes a new contact of that window. OK rebuilds the three recipient texts.

#include "CDialog.h"
#include "PtrVector.h"

#include <QIcon>
#include <string>
#include <vector>

class BCBitmapButton;
class QLabel;
class CRecipientListBox;
struct UserDetails;

class CSelectNamesDlg : public CDialog {
public:
    // Control ids of template 104.
    enum : int {
        IDC_TO_BUTTON = 1001,
        IDC_FIND = 1002,
        IDC_CC_BUTTON = 1004,
        IDC_BCC_BUTTON = 1005,
        IDC_SOURCE_LIST = 1037,
        IDC_TO_LIST = 1038,
        IDC_CC_LIST = 1039,
        IDC_BCC_LIST = 1040,
    };

    // contacts: the compose window's; new contacts are appended to it and stay there whatever
    // the dialog's result. fromToLabel: 1 when the To label opened the dialog, 0 for CC.
    CSelectNamesDlg(PtrVector<UserDetails>& contacts, int fromToLabel, std::string to, std::string cc,
                    std::string bcc, CWnd* parent);
    ~CSelectNamesDlg() override;

    // The rebuilt texts after IDOK; DoModal gives 0 when a close request ended the dialog.
    const std::string& GetToText() const { return m_toText; }
    const std::string& GetCcText() const { return m_ccText; }
    const std::string& GetBccText() const { return m_bccText; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    QWidget* CreateControl(const DialogControl& control, QWidget* parent) override;

private:
    void FillRecipientList(const std::string& text, int listNo);
    void MoveToRecipients(CRecipientListBox& target, int listNo);
    void RemoveFromRecipients(int listId);
    void OnListFocused(int listId);
    void OnListActivated(int listId);
    void OnFind();
    std::string JoinAddresses(const CRecipientListBox& list, int listNo) const;
    CRecipientListBox* RecipientList(int listNo) const;
    static void EnableByContent(CRecipientListBox& list);

    PtrVector<UserDetails>& m_contacts;
    const int m_bFromToLabel;
    std::string m_toText;
    std::string m_ccText;
    std::string m_bccText;
    CRecipientListBox* m_toList = nullptr;
    CRecipientListBox* m_ccList = nullptr;
    CRecipientListBox* m_bccList = nullptr;
    CRecipientListBox* m_sourceList = nullptr;
    BCBitmapButton* m_toButton = nullptr;
    BCBitmapButton* m_ccButton = nullptr;
    BCBitmapButton* m_bccButton = nullptr;
    QIcon m_hIcon;
    // "Select from list:" and "Message Recipients:", one line each.
    std::vector<QLabel*> m_headings;
};

// The compose window's recipients from the host's contacts: the Select Names dialog behind the
// To and CC labels, and contacts dropped on the To and CC edits.

#include "CContactDropTarget.h"
#include "CSelectNamesDlg.h"
#include "CSendMailDlg.h"
#include "Contacts.h"
#include "SendMailIds.h"
#include "UserDetails.h"

#include <QWidget>
#include <cstdint>

void CSendMailDlg::CreateDropTargets()
{
    m_pToDropTarget = std::make_unique<CContactDropTarget>(GetSafeHwnd(), 1);
    m_pToDropTarget->Register(Item(IDC_TO));
    m_pCcDropTarget = std::make_unique<CContactDropTarget>(GetSafeHwnd(), 0);
    m_pCcDropTarget->Register(Item(IDC_CC));
}

void CSendMailDlg::OpenSelectNames(int toLabel)
{
    // A send under way keeps the recipients it started with, and one modal child at a time.
    if (m_sendLock.IsLocked() || m_pModalChild != nullptr)
        return;
    UpdateData(true);
    CSelectNamesDlg dialog(m_contacts, toLabel, m_to, m_cc, m_bcc, this);
    INT_PTR result = 0;
    if (!RunModalChild(dialog, result))
        return;
    if (result == IDOK) {
        m_to = dialog.GetToText();
        m_cc = dialog.GetCcText();
        m_bcc = dialog.GetBccText();
    }
    UpdateData(false);
    Item(IDC_SUBJECT)->setFocus(Qt::OtherFocusReason);
}

LRESULT CSendMailDlg::OnContactDropped(WPARAM userNumber, LPARAM toField)
{
    // What the user typed before the drop stays: the fields are read first.
    UpdateData(true);
    const UserDetails* contact =
        userNumber <= UINT32_MAX ? FindContactByUserNumber(m_contacts, static_cast<std::uint32_t>(userNumber))
                                 : nullptr;
    // A contact without an address would leave only a stray separator.
    if (contact != nullptr && !contact->Email.empty()) {
        std::string& field = toField != 0 ? m_to : m_cc;
        if (!field.empty())
            field += "; ";
        field += contact->Email;
    }
    UpdateData(false);
    return 1;
}

/*
 * The Select Names dialog moves contacts between a source list and To, CC and BCC lists.
 * OnInitDialog fills the source list from the shared contacts, then moves into the recipient lists
 * those whose addresses appear in the given texts and adds new contacts for unknown addresses.
 * Buttons, keys and double-clicks then move selected entries, and each contact's Target follows
 * its list (0 source, 1 To, 2 CC, 3 BCC). OnOK joins the recipient lists' addresses back into the
 * three texts. CreateControl must have built the lists and buttons before OnInitDialog uses them.
 */
#include "CSelectNamesDlg.h"

#include "BCBitmapButton.h"
#include "CRecipientListBox.h"
#include "Contacts.h"
#include "DialogTemplates.h"
#include "MessageBox.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "RecipientMessages.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "StringTable.h"
#include "TextTrim.h"
#include "UserDetails.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <string_view>
#include <zupemail.h>

namespace {
void ShowImage(BCBitmapButton* button, int image)
{
    button->SetImageList(0, gSharedImageList.get(), image, 1);
}
} // namespace

// A non-zero fromToLabel makes the To button the default and sends activated source entries to To;
// zero uses CC for both. The contacts vector is the caller's, and FillRecipientList appends to it.
CSelectNamesDlg::CSelectNamesDlg(PtrVector<UserDetails>& contacts, int fromToLabel, std::string to,
                                 std::string cc, std::string bcc, CWnd* parent)
    : CDialog(*FindDialogTemplate(IDD_SELECT_NAMES), parent), m_contacts(contacts),
      m_bFromToLabel(fromToLabel), m_toText(std::move(to)), m_ccText(std::move(cc)),
      m_bccText(std::move(bcc)), m_hIcon(LoadIcon(IDI_ZUPEMAIL))
{
}

CSelectNamesDlg::~CSelectNamesDlg() = default;

QWidget* CSelectNamesDlg::CreateControl(const DialogControl& control, QWidget* parent)
{
    switch (control.id) {
    case IDC_SOURCE_LIST:
    case IDC_TO_LIST:
    case IDC_CC_LIST:
    case IDC_BCC_LIST: {
        // The new control is stored in whichever member its id names; each list keeps its id so
        // the messages it posts say which list they come from.
        auto* list = new CRecipientListBox(*this, control.id, parent);
        (control.id == IDC_SOURCE_LIST ? m_sourceList
         : control.id == IDC_TO_LIST   ? m_toList
         : control.id == IDC_CC_LIST   ? m_ccList
                                       : m_bccList) = list;
        return list;
    }
    case IDC_TO_BUTTON:
    case IDC_CC_BUTTON:
    case IDC_BCC_BUTTON: {
        auto* button = new BCBitmapButton(parent);
        (control.id == IDC_TO_BUTTON   ? m_toButton
         : control.id == IDC_CC_BUTTON ? m_ccButton
                                       : m_bccButton) = button;
        return button;
    }
    default:
        break;
    }
    // Apart from the lists and buttons, only static texts are built here; any other kind gets
    // null.
    if (control.kind != ControlKind::Static)
        return nullptr;
    auto* heading = new QLabel(StaticText(control.text), parent);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(false);
    // Kept so that OnInitDialog can widen them once the dialog is laid out.
    m_headings.push_back(heading);
    return heading;
}

BOOL CSelectNamesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_hIcon.isNull())
        GetWidget()->setWindowIcon(m_hIcon);
    // A desktop font wider than the template's must not cut the headings short.
    for (QLabel* heading : m_headings)
        heading->resize(std::max(heading->width(), heading->sizeHint().width()), heading->height());

    const QString tip = QString::fromStdString(LoadString(IDS_MOVE_REMOVE));
    for (BCBitmapButton* button : {m_toButton, m_ccButton, m_bccButton})
        button->setToolTip(tip);

    for (UserDetails* contact : m_contacts) {
        if (contact == nullptr)
            continue;
        // Every contact starts in the source list, so any earlier Target is cleared.
        contact->Target = 0;
        m_sourceList->AddString(ContactDisplayText(contact), contact);
    }
    // The recipient texts are applied only after the source list is full, since FillRecipientList
    // takes each matched contact's entry out of it.
    if (!m_toText.empty())
        FillRecipientList(m_toText, 1);
    if (!m_ccText.empty())
        FillRecipientList(m_ccText, 2);
    if (!m_bccText.empty())
        FillRecipientList(m_bccText, 3);

    for (BCBitmapButton* button : {m_toButton, m_ccButton, m_bccButton})
        ShowImage(button, ImageArrowOut);
    // The default button follows fromToLabel: 0 makes the CC button the default.
    SetDefID(m_bFromToLabel ? IDC_TO_BUTTON : IDC_CC_BUTTON);
    return TRUE;
}

CRecipientListBox* CSelectNamesDlg::RecipientList(int listNo) const
{
    switch (listNo) {
    case 1:
        return m_toList;
    case 2:
        return m_ccList;
    case 3:
        return m_bccList;
    default:
        return nullptr;
    }
}

void CSelectNamesDlg::FillRecipientList(const std::string& text, int listNo)
{
    CRecipientListBox* list = RecipientList(listNo);
    std::string_view rest = text;
    while (!rest.empty()) {
        // Pieces are split on ';' and trimmed: "a@x; ;b@y" gives "a@x" and "b@y", and the empty
        // middle piece is skipped.
        const std::size_t separator = rest.find(';');
        const std::string address(TrimWhiteSpace(rest.substr(0, separator)));
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        // Doubled or trailing separators leave nothing to look up.
        if (address.empty())
            continue;

        bool matched = false;
        // Every contact with exactly this address (case-sensitive) is moved, so two contacts
        // sharing an address both land in the list.
        for (std::int32_t i = 0; i < m_contacts.Count(); ++i) {
            UserDetails* contact = m_contacts.At(i);
            if (contact == nullptr || contact->Email != address)
                continue;
            matched = true;
            // The contact's own entry, not one that merely reads the same: two contacts may
            // share a display text.
            const int index = m_sourceList->FindContact(contact);
            // No source entry means the contact was already moved by an earlier piece or list; the
            // search for this address stops, and since matched is set, no new contact is made.
            if (index < 0)
                break;
            m_sourceList->DeleteString(index);
            contact->Target = listNo;
            list->AddString(ContactDisplayText(contact), contact);
        }
        if (!matched) {
            // An unknown address becomes a contact holding only that address, appended to the
            // caller's contacts; the list shows the bare address.
            auto* contact = new UserDetails("", "", "", "", address.c_str());
            contact->Target = listNo;
            m_contacts.Append(contact);
            list->AddString(address, contact);
        }
    }
}

void CSelectNamesDlg::EnableByContent(CRecipientListBox& list)
{
    list.setEnabled(list.GetCount() > 0);
}

void CSelectNamesDlg::MoveToRecipients(CRecipientListBox& target, int listNo)
{
    const std::vector<int> selected = m_sourceList->GetSelItems();
    // With nothing selected in the source list, the button works backwards: a selection in the
    // target goes back to the source, and with none there the user is told.
    if (selected.empty()) {
        if (target.GetSelItems().empty())
            MessageBox(GetSafeHwnd(), "No Item(s) selected");
        else
            RemoveFromRecipients(target.GetDlgCtrlID());
        return;
    }
    // Bottom to top, so that the indexes still to come stay valid.
    for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
        UserDetails* contact = m_sourceList->GetContact(*index);
        const std::string text = m_sourceList->GetText(*index);
        m_sourceList->DeleteString(*index);
        if (contact != nullptr)
            contact->Target = listNo;
        // Each moved entry is selected in the target, so the whole moved group stays selected
        // there.
        target.SetSel(target.AddString(text, contact));
    }
    m_sourceList->clearSelection();
    EnableByContent(target);
    EnableByContent(*m_sourceList);
    // If the target gains focus, it posts WM_RECIPIENT_FOCUSED, and OnListFocused then flips the
    // button images.
    target.setFocus(Qt::OtherFocusReason);
}

void CSelectNamesDlg::RemoveFromRecipients(int listId)
{
    // Ids other than the three recipient lists select nothing, but the focus still returns to the
    // source list.
    CRecipientListBox* list = listId == IDC_TO_LIST    ? m_toList
                              : listId == IDC_CC_LIST  ? m_ccList
                              : listId == IDC_BCC_LIST ? m_bccList
                                                       : nullptr;
    if (list != nullptr) {
        const std::vector<int> selected = list->GetSelItems();
        for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
            UserDetails* contact = list->GetContact(*index);
            const std::string text = list->GetText(*index);
            list->DeleteString(*index);
            // Target 0 marks the contact as back in the source, where the entry goes in at its
            // sorted place, selected.
            if (contact != nullptr)
                contact->Target = 0;
            m_sourceList->SetSel(m_sourceList->AddString(text, contact));
        }
        EnableByContent(*list);
        EnableByContent(*m_sourceList);
    }
    m_sourceList->setFocus(Qt::OtherFocusReason);
}

void CSelectNamesDlg::OnListFocused(int listId)
{
    // The button of the focused recipient list takes contacts back; the others move them in.
    const bool known =
        listId == IDC_SOURCE_LIST || listId == IDC_TO_LIST || listId == IDC_CC_LIST || listId == IDC_BCC_LIST;
    if (known) {
        ShowImage(m_toButton, listId == IDC_TO_LIST ? ImageArrowIn : ImageArrowOut);
        ShowImage(m_ccButton, listId == IDC_CC_LIST ? ImageArrowIn : ImageArrowOut);
        ShowImage(m_bccButton, listId == IDC_BCC_LIST ? ImageArrowIn : ImageArrowOut);
        // Only one list keeps a selection, so when the source has none, MoveToRecipients acts on
        // the focused recipient list's selection.
        for (CRecipientListBox* list : {m_toList, m_ccList, m_bccList, m_sourceList})
            if (list->GetDlgCtrlID() != listId)
                list->clearSelection();
    }
    for (BCBitmapButton* button : {m_toButton, m_ccButton, m_bccButton})
        button->repaint();
}

void CSelectNamesDlg::OnListActivated(int listId)
{
    switch (listId) {
    case IDC_SOURCE_LIST:
        // Activating the source list moves its selection to To or CC, following fromToLabel, never
        // to BCC.
        if (m_bFromToLabel)
            MoveToRecipients(*m_toList, 1);
        else
            MoveToRecipients(*m_ccList, 2);
        break;
    case IDC_TO_LIST:
        SetDefID(IDC_TO_BUTTON);
        RemoveFromRecipients(listId);
        break;
    case IDC_CC_LIST:
        SetDefID(IDC_CC_BUTTON);
        RemoveFromRecipients(listId);
        break;
    case IDC_BCC_LIST:
        SetDefID(IDC_BCC_BUTTON);
        RemoveFromRecipients(listId);
        break;
    default:
        break;
    }
}

void CSelectNamesDlg::OnFind()
{
    if (gHostCallback != nullptr)
        gHostCallback->ShowFindUser();
}

std::string CSelectNamesDlg::JoinAddresses(const CRecipientListBox& list, int listNo) const
{
    std::string text;
    for (int index = 0; index < list.GetCount(); ++index) {
        UserDetails* contact = list.GetContact(index);
        if (contact == nullptr)
            continue;
        // Target is set again as the lists are read, so after OK each listed contact's Target
        // names the list it ended in.
        contact->Target = listNo;
        // A contact without an address adds nothing, not an empty piece between separators.
        if (contact->Email.empty())
            continue;
        // Separators go only between pieces: a@x, a contact without an address, and b@y join as
        // "a@x; b@y".
        if (!text.empty())
            text += "; ";
        text += contact->Email;
    }
    return text;
}

void CSelectNamesDlg::OnOK()
{
    m_toText = JoinAddresses(*m_toList, 1);
    m_ccText = JoinAddresses(*m_ccList, 2);
    m_bccText = JoinAddresses(*m_bccList, 3);
    EndDialog(IDOK);
}

LRESULT CSelectNamesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // For the recipient messages wParam is the posting list's id; WM_COMMAND reads its id from
    // LOWORD instead.
    const int id = static_cast<int>(wParam);
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case IDC_TO_BUTTON:
            MoveToRecipients(*m_toList, 1);
            return 0;
        case IDC_CC_BUTTON:
            MoveToRecipients(*m_ccList, 2);
            return 0;
        case IDC_BCC_BUTTON:
            MoveToRecipients(*m_bccList, 3);
            return 0;
        case IDC_FIND:
            OnFind();
            return 0;
        default:
            break;
        }
        break;
    case WM_RECIPIENT_REMOVE:
        RemoveFromRecipients(id);
        return 0;
    case WM_RECIPIENT_FOCUSED:
        OnListFocused(id);
        return 1;
    case WM_RECIPIENT_ACTIVATE:
        OnListActivated(id);
        return 0;
    case WM_ZUP_CLOSE_REQUEST:
        // Ends with 0, which is neither IDOK nor IDCANCEL, and skips OnOK, so the three texts are
        // not rewritten.
        EndDialog(0);
        return 1;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

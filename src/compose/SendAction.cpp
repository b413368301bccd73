// The compose window's Send: check the addresses, gather the voice message, make sure a server
// is known, and hand the fields to the mail session; the window then waits in its sending state.

#include "AddressCheck.h"
#include "AnimationControl.h"
#include "CMailSession.h"
#include "CSendMailDlg.h"
#include "CSmtpServerDlg.h"
#include "LineEnds.h"
#include "MessageBox.h"
#include "PluginGlobals.h"
#include "SendMailIds.h"
#include "ServerSecurity.h"
#include "StringTable.h"

#include <QWidget>
#include <zupemail.h>

namespace {
// The controls a send locks; Cancel and the voice Stop button stay usable.
constexpr int SendLockedControls[] = {
    IDOK,
    IDC_TO,
    IDC_CC,
    IDC_SUBJECT,
    IDC_BCC,
    IDC_BODY,
    IDC_ATTACH_LIST,
    IDC_BROWSE,
    IDC_TO_LABEL,
    IDC_CC_LABEL,
    IDC_VOICE_SLIDER,
    IDC_PLAY,
    IDC_RECORD,
    IDC_DELETE_VOICE,
    IDC_VOICE_STEP,
    IDC_ATTACH_HEADER,
    IDC_SHARED_ATTACH_HEADER,
    IDC_VOICE_LEFT_CAP,
    IDC_ATTACH_LEFT_CAP,
    IDC_VOICE_HEADER,
    IDC_VOICE_RIGHT_CAP,
    IDC_ATTACH_RIGHT_CAP,
};

// A field names someone when it holds more than separators and white space.
bool NamesAnyone(const std::string& field)
{
    std::size_t position = 0;
    while (const auto token = NextAddressToken(field, position))
        if (!token->blank)
            return true;
    return false;
}
} // namespace

void CSendMailDlg::EnableSendControls(bool enable)
{
    // A control the window had disabled for its own reasons (Play without a recording) stays so.
    if (!enable && m_lockedControls.empty()) {
        for (const int id : SendLockedControls)
            if (QWidget* control = Item(id))
                m_lockedControls.emplace_back(id, control->isEnabled());
    }
    for (const int id : SendLockedControls) {
        QWidget* control = Item(id);
        if (control == nullptr)
            continue;
        bool state = enable;
        if (enable) {
            for (const auto& [lockedId, wasEnabled] : m_lockedControls)
                if (lockedId == id)
                    state = wasEnabled;
        }
        control->setEnabled(state);
    }
    if (enable)
        m_lockedControls.clear();
    m_bSending = enable ? 0 : 1;
}

void CSendMailDlg::RestoreIfMinimized()
{
    if (GetWidget()->isMinimized())
        GetWidget()->showNormal();
}

void CSendMailDlg::ShowError(UINT textId)
{
    MessageBox(GetSafeHwnd(), LoadString(static_cast<int>(textId)));
}

bool CSendMailDlg::AskForMailServer()
{
    RestoreIfMinimized();
    CSmtpServerDlg dialog(this);
    INT_PTR result = 0;
    if (!RunModalChild(dialog, result) || result != IDOK)
        return false;
    m_mailServer = dialog.ServerName();
    StoreServerSecurity(dialog.Security());
    if (gHostCallback != nullptr)
        gHostCallback->SetMailServer(m_mailServer.c_str());
    return true;
}

void CSendMailDlg::OnOK()
{
    UpdateData(true);
    if (!m_bFullWindow || m_initialAttachment.empty())
        SaveWindowPlacement();
    if (!NamesAnyone(m_to) && !NamesAnyone(m_cc) && !NamesAnyone(m_bcc)) {
        ShowError(IDS_INVALID_ADDRESS);
        return;
    }
    for (const std::string* field : {&m_to, &m_cc, &m_bcc}) {
        if (!field->empty() && !IsValidAddressField(*field)) {
            ShowError(IDS_INVALID_EMAIL);
            return;
        }
    }
    if (m_bHasVoice)
        m_pSession->AddAttachment(m_voiceFilePath);
    for (const auto& record : m_attachments)
        if (record->bActive && record->nOwnerSerial == m_voiceFileNumber)
            m_pSession->AddAttachment(record->strPath);

    if (gHostCallback != nullptr)
        m_mailServer = gHostCallback->GetMailServer();
    if (m_mailServer.empty() && !AskForMailServer()) {
        m_pSession->DiscardAttachments();
        return;
    }
    m_pSession->SetMailServerName(m_mailServer);
    m_pSession->SetSecurity(LoadServerSecurity());
    m_pSession->SetFromText(m_fromText);
    if (!IsValidEmail(m_senderAddress)) {
        RestoreIfMinimized();
        ShowError(IDS_SENDER_INVALID);
        m_pSession->DiscardAttachments();
        return;
    }
    m_pSession->SetSenderAddress(m_senderAddress);
    m_pSession->ComposeAndSend(m_to, m_cc, m_bcc, m_subject, ToCrLf(m_body + m_footerText));
    if (auto* animation = GetDlgItemAs<AnimationControl>(IDC_ANIMATION))
        animation->Play();
    EnableSendControls(false);
}

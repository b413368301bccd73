// The compose window's Send: check the addresses, gather the voice message, make sure a server
// is known, and hand the fields to the mail session; the window then waits in its sending state.

#include "AddressCheck.h"
#include "AnimationControl.h"
#include "BatchMode.h"
#include "CMailSession.h"
#include "CSendMailDlg.h"
#include "CSmtpServerDlg.h"
#include "DraftFile.h"
#include "DraftKeeper.h"
#include "DraftStore.h"
#include "LineEnds.h"
#include "MessageBox.h"
#include "PluginGlobals.h"
#include "SecretStore.h"
#include "SendMailIds.h"
#include "ServerSecurity.h"
#include "StringTable.h"
#include "VoicePanel.h"

#include <QWidget>
#include <cstdlib>
#include <zupemail.h>

namespace {
// A script asked only to queue the message ("zup-host send --queue").
constexpr const char* kQueueOnlyVariable = "ZUP_EMAIL_QUEUE_ONLY";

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
    if (enable)
        m_sendLock.Unlock();
    else
        m_sendLock.Lock();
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
    dialog.SetSenderAddress(m_senderAddress);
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
    // A file that cannot be read shows a box, in whose loop the window may close.
    const auto attach = [this](const std::string& path) {
        m_pSession->AddAttachment(path);
        return GetSafeHwnd() != nullptr;
    };
    if (m_pVoicePanel->HasVoice() && !attach(m_pVoicePanel->VoiceFilePath()))
        return;
    for (const auto& record : m_attachments)
        if (record->bActive && record->nOwnerSerial == m_voiceFileNumber && !attach(record->strPath))
            return;

    if (gHostCallback != nullptr)
        m_mailServer = gHostCallback->GetMailServer();
    if (m_mailServer.empty() && !AskForMailServer()) {
        m_pSession->DiscardAttachments();
        return;
    }
    m_pSession->SetMailServerName(m_mailServer);
    m_pSession->SetFromText(m_fromText);
    if (!IsValidEmail(m_senderAddress)) {
        RestoreIfMinimized();
        ShowError(IDS_SENDER_INVALID);
        m_pSession->DiscardAttachments();
        return;
    }
    m_pSession->SetSenderAddress(m_senderAddress);
    SmtpSecurityOptions security = LoadServerSecurity();
    EnableSendControls(false);
    if (!NeedsStoredPassword(security)) {
        SendWith(std::move(security));
        return;
    }
    // The keyring answers later; the window stays locked, and nothing goes out without the password.
    m_status = "Reading the password";
    ShowStatus();
    const HWND window = GetSafeHwnd();
    PasswordStore().Find(SecretStore::Key(m_mailServer, security.userName), GetWidget(),
                         [this, window, security](std::optional<SecretStore::Found> found) mutable {
                             if (!IsWindow(window))
                                 return;
                             if (found)
                                 security.password = found->password;
                             else if (!AskForPassword(security))
                                 return;
                             SendWith(std::move(security));
                         });
}

bool CSendMailDlg::AskForPassword(SmtpSecurityOptions& security)
{
    RestoreIfMinimized();
    CSmtpServerDlg dialog(this);
    dialog.SetSenderAddress(m_senderAddress);
    dialog.AskForPassword("The password for " + security.userName);
    INT_PTR result = 0;
    const bool given = RunModalChild(dialog, result) && result == IDOK;
    if (GetSafeHwnd() == nullptr)
        return false;
    if (given) {
        m_mailServer = dialog.ServerName();
        StoreServerSecurity(dialog.Security());
        if (gHostCallback != nullptr)
            gHostCallback->SetMailServer(m_mailServer.c_str());
        m_pSession->SetMailServerName(m_mailServer);
        security.mode = dialog.Security().mode;
        security.userName = dialog.Security().userName;
        security.password = dialog.Security().password;
        if (!NeedsStoredPassword(security))
            return true;
    }
    // Nothing goes out without the password; a script learns why from the box.
    m_pSession->DiscardAttachments();
    EnableSendControls(true);
    m_status = "Ready";
    ShowStatus();
    if (IsBatchMode())
        MessageBox(GetSafeHwnd(), "No password for " + security.userName + ": nothing was sent.", "Error");
    return false;
}

void CSendMailDlg::SendWith(SmtpSecurityOptions security)
{
    m_pSession->SetSecurity(std::move(security));
    const bool queueOnly = std::getenv(kQueueOnlyVariable) != nullptr;
    m_pSession->SetQueueOnly(queueOnly);
    // A script's exit status says whether it went; it sends again itself if it wants to.
    m_pSession->SetCallerRetries(IsBatchMode() && !queueOnly);
    // A script's window keeps no draft, and nothing to take back.
    if (m_pDraft) {
        Draft contents = CurrentDraft();
        contents.id = DraftStore::NewId();
        m_pSession->SetWindowContents(DraftFile::Encode(contents));
    }
    // When the outbox cannot hold it the user has been told, and the window is theirs again.
    if (!m_pSession->ComposeAndSend(m_to, m_cc, m_bcc, m_subject, ToCrLf(m_body + m_footerText))) {
        EnableSendControls(true);
        m_status = "Ready";
        ShowStatus();
        return;
    }
    OnMessageQueued();
}

void CSendMailDlg::OnMessageQueued()
{
    // The outbox keeps it from here on: the draft has served.
    if (m_pDraft)
        m_pDraft->Sent();
    if (std::getenv(kQueueOnlyVariable) != nullptr) {
        PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
        return;
    }
    if (auto* animation = GetDlgItemAs<AnimationControl>(IDC_ANIMATION))
        animation->Play();
}

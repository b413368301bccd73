// The compose window's view of a delivery: each stage in the status line, then either the host
// is told and the window closes, or the error is shown and the server can be corrected.

#include "AnimationControl.h"
#include "AsyncResolver.h"
#include "BatchMode.h"
#include "CMailSession.h"
#include "CSendMailDlg.h"
#include "CSmtpServerDlg.h"
#include "MailMessages.h"
#include "MessageBox.h"
#include "MessageJob.h"
#include "PluginGlobals.h"
#include "SendMailIds.h"
#include "ServerSecurity.h"

#include <QLabel>
#include <zupemail.h>

namespace {
const char* const ErrorSuffix =
    " , check server settings, if the problem consists, please contact your Internet provider";
// The server's "authentication credentials invalid".
constexpr LPARAM kLoginRefusedCode = 535;
} // namespace

void CSendMailDlg::ShowStatus()
{
    // Only the status line: the fields may hold what the user typed since the last exchange.
    if (auto* status = GetDlgItemAs<QLabel>(IDC_STATUS))
        status->setText(QString::fromStdString(m_status));
}

LRESULT CSendMailDlg::OnMailStatus(WPARAM code, LPARAM value)
{
    switch (code) {
    case MAIL_STATUS_DELIVERED:
        OnDeliverySucceeded(m_pSession != nullptr ? m_pSession->FindJob(value) : nullptr);
        break;
    case MAIL_STATUS_FAILED:
        OnDeliveryFailed(value);
        break;
    case MAIL_STATUS_HELO:
        m_status = "Connected to Mail Server";
        break;
    case MAIL_STATUS_CONNECTED:
        m_status = "Connecting To Mail Server";
        break;
    case MAIL_STATUS_DATA_SENT:
        m_status = "Sending Mail Body";
        break;
    case MAIL_STATUS_RESOLVED:
        m_status = "Resolving Server name";
        break;
    default:
        break;
    }
    if (GetSafeHwnd() != nullptr)
        ShowStatus();
    return 1;
}

void CSendMailDlg::OnDeliverySucceeded(const MessageJob* job)
{
    if (gHostCallback != nullptr)
        gHostCallback->OnMailSent();
    if (auto* animation = GetDlgItemAs<AnimationControl>(IDC_ANIMATION))
        animation->Stop();
    m_status = "Message Send";
    // The server took the message but not every recipient: the user must know who it missed.
    if (job != nullptr && !job->RefusedRecipients().empty()) {
        ShowStatus();
        std::string text = "The message was sent, but the server refused these recipients:";
        for (const std::string& refused : job->RefusedRecipients())
            text += "\n" + refused;
        MessageBox(GetSafeHwnd(), text, "Recipients refused", MB_OK | MB_ICONEXCLAMATION);
        if (GetSafeHwnd() == nullptr)
            return;
    }
    PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
}

bool CSendMailDlg::TrustRefusedCertificate(const MessageJob& job)
{
    // Only ever on the user's word, and "No" is what Enter gives.
    const std::string question = "Trust this server certificate from now on? Do so only if your provider "
                                 "confirms its SHA-256 fingerprint:\n" +
                                 job.RefusedCertificate();
    if (MessageBox(GetSafeHwnd(), question, "Security", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    SmtpSecurityOptions security = StoredServerSecurity();
    security.trustedFingerprint = job.RefusedCertificate();
    StoreServerSecurity(security);
    m_status = "Ready";
    ShowStatus();
    return true;
}

void CSendMailDlg::OnDeliveryFailed(LPARAM value)
{
    EnableSendControls(true);
    RestoreIfMinimized();
    if (auto* animation = GetDlgItemAs<AnimationControl>(IDC_ANIMATION))
        animation->Stop();
    // The failed job carries its reason; a bare value is the reason itself.
    const MessageJob* job = m_pSession != nullptr ? m_pSession->FindJob(value) : nullptr;
    if (job != nullptr && job->AllRecipientsRefused()) {
        // The server is fine: the addresses are what the user must look at.
        m_status = "Recipients refused";
        ShowStatus();
        std::string text = "The server refused every recipient:";
        for (const std::string& refused : job->RefusedRecipients())
            text += "\n" + refused;
        MessageBox(GetSafeHwnd(), text, "Error");
        return;
    }
    const LPARAM reason = job != nullptr ? job->FailureCode() : value;
    // A refused certificate or a lost secure mode says why, with the certificate's fingerprint.
    const std::string detail = job != nullptr ? job->FailureDetail() : std::string();
    const bool loginRefused = reason == kLoginRefusedCode;
    if (loginRefused) {
        // The server is reached and secure: the user name or password is what to correct.
        m_status = "Authentication failed";
        ShowStatus();
        MessageBox(GetSafeHwnd(), detail + "\n\nCheck your user name and password.", "Error");
    } else {
        m_status = reason == WSAHOST_NOT_FOUND ? "Can't Resolve mail server name" : "Can't Connect To Server";
        ShowStatus();
        MessageBox(GetSafeHwnd(), m_status + ErrorSuffix + (detail.empty() ? "" : "\n\n" + detail), "Error");
    }
    // The box's loop may have carried out a close request.
    if (GetSafeHwnd() == nullptr)
        return;
    if (job != nullptr && !job->RefusedCertificate().empty() && !IsBatchMode() &&
        TrustRefusedCertificate(*job))
        return;
    CSmtpServerDlg dialog(this);
    if (loginRefused)
        dialog.AskForPassword("The password the server refused");
    INT_PTR result = 0;
    if (RunModalChild(dialog, result) && result == IDOK) {
        m_mailServer = dialog.ServerName();
        StoreServerSecurity(dialog.Security());
        if (gHostCallback != nullptr)
            gHostCallback->SetMailServer(m_mailServer.c_str());
        m_status = "Ready";
    }
}

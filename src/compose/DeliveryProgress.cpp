// The compose window's view of a delivery: each stage in the status line, then either the host
// is told and the window closes, or the error is shown and the server can be corrected.

#include "AnimationControl.h"
#include "AsyncResolver.h"
#include "BatchMode.h"
#include "CMailSession.h"
#include "CSendMailDlg.h"
#include "CSendProgressBar.h"
#include "CSmtpServerDlg.h"
#include "MailMessages.h"
#include "MessageBox.h"
#include "MessageJob.h"
#include "PluginGlobals.h"
#include "SendMailIds.h"
#include "ServerSecurity.h"
#include "ZUPMsgAPI.h"

#include <QLabel>
#include <algorithm>
#include <cstdint>
#include <zupemail.h>

namespace {
const char* const ErrorSuffix =
    " , check server settings, if the problem consists, please contact your Internet provider";

struct FailureText {
    // For the status line.
    std::string status;
    // For the box.
    std::string text;
};

// What the user is told of a failed delivery: the server's reply or the reason is in the detail.
FailureText DescribeFailure(LPARAM reason, const MessageJob* job)
{
    const std::string detail = job != nullptr ? job->FailureDetail() : std::string();
    const auto told = [&detail](std::string status, const std::string& lead) {
        return FailureText{status, lead + (detail.empty() ? "" : "\n\n" + detail)};
    };
    if (job != nullptr && job->IsAuthenticationFailure())
        return told("Authentication failed",
                    "The server refused the user name or password; nothing was sent. Check them in the "
                    "server settings.");
    switch (reason) {
    case MAIL_FAILURE_CERTIFICATE:
        return told("Server certificate refused",
                    "The server's certificate failed the check; nothing was sent.");
    case MAIL_FAILURE_INSECURE:
        return told("Connection not secure", "The connection to the server could not be made secure; nothing "
                                             "was sent.");
    case MAIL_FAILURE_TOO_LARGE:
        return told("Message too large", "The server does not take a message this large; nothing was sent.");
    case MAIL_FAILURE_NEEDS_SMTPUTF8:
        return told("Address not accepted", "The server cannot take this address; nothing was sent.");
    case WSAHOST_NOT_FOUND:
        return told("Can't Resolve mail server name",
                    std::string("Can't Resolve mail server name") + ErrorSuffix);
    default:
        return told("Can't Connect To Server", std::string("Can't Connect To Server") + ErrorSuffix);
    }
}
} // namespace

void CSendMailDlg::ShowStatus()
{
    // Only the status line: the fields may hold what the user typed since the last exchange.
    if (auto* status = GetDlgItemAs<QLabel>(IDC_STATUS))
        status->setText(QString::fromStdString(m_status));
}

LRESULT CSendMailDlg::OnMailProgress(WPARAM sent, LPARAM total)
{
    const auto size = static_cast<std::uint64_t>(total);
    if (m_progressBar != nullptr)
        m_progressBar->ShowProgress(sent, size);
    // The host's API takes 32-bit numbers: both are scaled alike until the size fits.
    int shift = 0;
    while ((size >> shift) > static_cast<std::uint64_t>(INT32_MAX))
        ++shift;
    m_bHostToldProgress = true;
    ZUPAPICall_Generic(ZUPAPI_EMAIL_SEND_PROGRESS,
                       static_cast<std::int32_t>(std::min<std::uint64_t>(sent, size) >> shift),
                       static_cast<std::int32_t>(size >> shift), shift, 0);
    return 1;
}

void CSendMailDlg::EndProgress()
{
    if (m_progressBar != nullptr)
        m_progressBar->HideProgress();
    if (m_bHostToldProgress)
        ZUPAPICall_Generic(ZUPAPI_EMAIL_SEND_PROGRESS, 0, 0, 0, 1);
    m_bHostToldProgress = false;
}

LRESULT CSendMailDlg::OnMailStatus(WPARAM code, LPARAM value)
{
    // The bar goes before the outcome is shown: a box may follow, and the window may close.
    if (code == MAIL_STATUS_DELIVERED || code == MAIL_STATUS_FAILED)
        EndProgress();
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
    case MAIL_STATUS_SECURING:
        m_status = "Securing connection";
        break;
    case MAIL_STATUS_AUTHENTICATING:
        m_status = "Authenticating";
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
    // The outbox keeps the message and retries it; a draft of it as well could send it twice.
    // What the user changes from here is a draft again.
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
    // A refused certificate, a lost secure mode or a refused login says why, with the
    // certificate's fingerprint or the server's reply.
    const FailureText failure = DescribeFailure(job != nullptr ? job->FailureCode() : value, job);
    m_status = failure.status;
    ShowStatus();
    MessageBox(GetSafeHwnd(), failure.text, "Error");
    // The box's loop may have carried out a close request.
    if (GetSafeHwnd() == nullptr)
        return;
    if (job != nullptr && !job->RefusedCertificate().empty() && !IsBatchMode() &&
        TrustRefusedCertificate(*job))
        return;
    CSmtpServerDlg dialog(this);
    dialog.SetSenderAddress(m_senderAddress);
    if (job != nullptr && job->IsAuthenticationFailure())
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

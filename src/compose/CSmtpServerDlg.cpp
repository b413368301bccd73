/*
 * Runs the SMTP server settings dialog. It fills the fields from the host's server name and the
 * stored security options, then asks the password store for the login's password, whose answer
 * arrives later and never overwrites what the user typed meanwhile. OK checks the chosen mode,
 * hands the password to the store and ends with IDOK, after which the caller reads ServerName and
 * Security. Test connection builds its own session from the entered values, and that session's
 * status messages come back through WindowProc to OnTestEnded.
 */
#include "CSmtpServerDlg.h"

#include "AsyncResolver.h"
#include "CMailSession.h"
#include "DataExchange.h"
#include "DialogTemplates.h"
#include "MailMessages.h"
#include "MessageBox.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SecretStore.h"
#include "ServerSecurity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <zupemail.h>

namespace {
constexpr int IDC_SERVER_NAME = 1000;
constexpr int IDC_SECURITY = 1001;
constexpr int IDC_USER_NAME = 1002;
constexpr int IDC_PASSWORD = 1003;
constexpr int IDC_REMEMBER = 1004;
constexpr int IDC_TEST_CONNECTION = 1005;
// The combo box lists these in this order, so an item's index in the box is its index here, which
// TakeSecurity relies on.
constexpr SmtpSecurity SecurityChoices[] = {SmtpSecurity::Tls, SmtpSecurity::StartTls, SmtpSecurity::None};
constexpr int IDC_SMTP_HELP = 3;
constexpr int ServerNameLimit = 260;
constexpr int LoginLimit = 1024;
} // namespace

CSmtpServerDlg::CSmtpServerDlg(CWnd* parent) : CDialog(*FindDialogTemplate(IDD_SMTP_SERVER), parent) {}

CSmtpServerDlg::~CSmtpServerDlg() = default;

// The reason is read from OnInitDialog on, so it takes effect when set before the dialog opens.
void CSmtpServerDlg::AskForPassword(std::string reason)
{
    m_askReason = std::move(reason);
}

BOOL CSmtpServerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_serverName.clear();
    if (gHostCallback != nullptr)
        m_serverName = gHostCallback->GetMailServer();
    m_security = StoredServerSecurity();
    // Pushes the name and the stored login into the fields before the store's answer can arrive.
    UpdateData(false);
    GetDialog()->setWindowIcon(LoadIcon(IDI_ZUPEMAIL));
    GetDlgItemAs<QLineEdit>(IDC_SERVER_NAME)->setMaxLength(ServerNameLimit);
    GetDlgItemAs<QLineEdit>(IDC_USER_NAME)->setMaxLength(LoginLimit);
    auto* password = GetDlgItemAs<QLineEdit>(IDC_PASSWORD);
    password->setMaxLength(LoginLimit);
    // textEdited fires only for the user's typing, not for setText, so filling in the store's
    // answer leaves the flag false.
    QObject::connect(password, &QLineEdit::textEdited, GetDialog(), [this] { m_passwordEdited = true; });
    auto* security = GetDlgItemAs<QComboBox>(IDC_SECURITY);
    for (const SmtpSecurity mode : SecurityChoices) {
        security->addItem(SecurityName(mode));
        // A stored mode missing from the list leaves the box on its first entry, which the first
        // addItem selects.
        if (mode == m_security.mode)
            security->setCurrentIndex(security->count() - 1);
    }
    auto* remember = GetDlgItemAs<QCheckBox>(IDC_REMEMBER);
    // These defaults follow the keyring as it is now; the store's answer in LoadPassword may
    // correct both.
    remember->setChecked(PasswordStore().KeyringReachable());
    remember->setEnabled(PasswordStore().KeyringReachable());
    LoadPassword();
    if (!m_askReason.empty()) {
        password->setPlaceholderText(QString::fromStdString(m_askReason));
        password->setToolTip(QString::fromStdString(m_askReason));
        password->setFocus();
    }
    EnableOk();
    // Asking for the password, the focus is already where it belongs.
    return m_askReason.empty() ? TRUE : FALSE;
}

void CSmtpServerDlg::LoadPassword()
{
    // Without a user name there is no password to show, but the answer tells whether a keyring
    // is there to remember one.
    const bool noUser = m_security.userName.empty();
    // Kept so KeepPassword can tell whether the server or user name changed since this lookup.
    m_loadedKey = SecretStore::Key(m_serverName, m_security.userName);
    // The callback can run after the user has typed, which is why it checks m_passwordEdited
    // before touching the field.
    PasswordStore().Find(m_loadedKey, GetDialog(), [this, noUser](std::optional<SecretStore::Found> found) {
        auto* remember = GetDlgItemAs<QCheckBox>(IDC_REMEMBER);
        remember->setEnabled(PasswordStore().KeyringReachable());
        if (noUser) {
            remember->setChecked(remember->isChecked() && PasswordStore().KeyringReachable());
            return;
        }
        m_loaded = true;
        // From here KeepPassword compares the Remember box against what the store held.
        m_loadedRemembered = found && found->remembered;
        // What the user typed meanwhile stays.
        if (m_passwordEdited)
            return;
        if (found) {
            GetDlgItemAs<QLineEdit>(IDC_PASSWORD)->setText(QString::fromStdString(found->password));
            remember->setChecked(found->remembered);
        } else {
            remember->setChecked(PasswordStore().KeyringReachable());
        }
        // Asked again after a refusal: the old password is there to be replaced.
        if (!m_askReason.empty())
            GetDlgItemAs<QLineEdit>(IDC_PASSWORD)->selectAll();
    });
}

void CSmtpServerDlg::EnableOk()
{
    // OK needs only a server name; a test also needs a sender address and no test already running.
    GetDlgItem(IDOK)->setEnabled(!m_serverName.empty());
    GetDlgItem(IDC_TEST_CONNECTION)
        ->setEnabled(!m_serverName.empty() && !m_senderAddress.empty() && !m_testing);
}

void CSmtpServerDlg::KeepPassword()
{
    // Without a user name there is no key, so the store is left alone.
    if (m_security.userName.empty())
        return;
    const QString key = SecretStore::Key(m_serverName, m_security.userName);
    const bool remember = GetDlgItemAs<QCheckBox>(IDC_REMEMBER)->isChecked();
    // Untouched, for the same login: the store already holds what the field shows, or is still
    // reading it and the empty field means nothing.
    if (!m_passwordEdited && key == m_loadedKey && (!m_loaded || remember == m_loadedRemembered))
        return;
    // An emptied field removes the stored password instead of storing an empty one.
    if (m_security.password.empty())
        PasswordStore().Forget(key);
    else
        PasswordStore().Keep(key, m_security.password, remember);
}

bool CSmtpServerDlg::TakeSecurity()
{
    // Reads the name, user name and password from the fields first, so the check below sees what
    // is typed.
    UpdateData(true);
    const int chosen = GetDlgItemAs<QComboBox>(IDC_SECURITY)->currentIndex();
    // An index of -1 from an empty box keeps the previous mode.
    if (chosen >= 0 && chosen < static_cast<int>(std::size(SecurityChoices)))
        m_security.mode = SecurityChoices[chosen];
    if (m_security.mode == SmtpSecurity::None &&
        (!m_security.userName.empty() || !m_security.password.empty())) {
        MessageBox(GetSafeHwnd(),
                   "A user name and password are sent only over a secure connection. Choose SSL/TLS or "
                   "STARTTLS, or leave User name and Password empty for a server that needs no login.",
                   "Security", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void CSmtpServerDlg::OnOK()
{
    if (!TakeSecurity())
        return;
    KeepPassword();
    EndDialog(IDOK);
}

void CSmtpServerDlg::OnTestConnection()
{
    // A refused plain-text login stops the test as well. The session is built on this dialog's
    // window, which is where its status is sent.
    if (!TakeSecurity() || GetSafeHwnd() == nullptr)
        return;
    // As entered, with what is stored or a script named beside it (a trusted certificate, a CA file).
    SmtpSecurityOptions security = LoadServerSecurity();
    security.mode = m_security.mode;
    security.userName = m_security.userName;
    security.password = m_security.password;
    // The first test creates the session and later tests reuse it with new settings.
    if (m_testSession == nullptr)
        m_testSession = std::make_unique<CMailSession>(GetSafeHwnd());
    m_testSession->SetSenderAddress(m_senderAddress);
    m_testSession->SetMailServerName(m_serverName);
    m_testSession->SetSecurity(security);
    m_testSession->TestConnection();
    // EnableOk now disables the button until OnTestEnded clears the flag.
    m_testing = true;
    GetDlgItemAs<QPushButton>(IDC_TEST_CONNECTION)->setText("Testing...");
    EnableOk();
}

void CSmtpServerDlg::OnTestEnded(LPARAM value)
{
    // Status for any job other than this session's connection test is ignored here.
    const MessageJob* job = m_testSession->FindJob(value);
    if (job == nullptr || !job->IsConnectionTest())
        return;
    m_testing = false;
    GetDlgItemAs<QPushButton>(IDC_TEST_CONNECTION)->setText("&Test connection");
    EnableOk();
    if (job->GetOutcome() == MessageJob::Outcome::Delivered) {
        MessageBox(GetSafeHwnd(),
                   "The server " + m_serverName + " works as set:\n\n" + job->ConnectionReport(),
                   "Test connection", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The server's own detail comes first. Next comes an unresolved name. Next, a positive code is
    // reported as the server's answer, so 535 gives "The server answered 535.". Anything else
    // reads as a failed connection.
    std::string reason = job->FailureDetail();
    if (reason.empty() && job->FailureCode() == WSAHOST_NOT_FOUND)
        reason = "Can't Resolve mail server name";
    else if (reason.empty() && job->FailureCode() > 0)
        reason = "The server answered " + std::to_string(job->FailureCode()) + ".";
    else if (reason.empty())
        reason = "Can't Connect To Server";
    MessageBox(GetSafeHwnd(), "The test of " + m_serverName + " failed:\n\n" + reason, "Test connection",
               MB_OK | MB_ICONEXCLAMATION);
}

void CSmtpServerDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, IDC_SERVER_NAME, m_serverName);
    DDX_Text(dx, IDC_USER_NAME, m_security.userName);
    DDX_Text(dx, IDC_PASSWORD, m_security.password);
}

LRESULT CSmtpServerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_SERVER_NAME && HIWORD(wParam) == EN_CHANGE) {
            // Only the name: the other fields may not have been filled in yet.
            m_serverName = GetDlgItemAs<QLineEdit>(IDC_SERVER_NAME)->text().toStdString();
            // EN_CHANGE comes with every keystroke, so OK and Test follow the name as it is typed.
            EnableOk();
            return 0;
        }
        if (LOWORD(wParam) == IDC_TEST_CONNECTION && HIWORD(wParam) == BN_CLICKED) {
            OnTestConnection();
            return 0;
        }
        if (LOWORD(wParam) == IDC_SMTP_HELP && HIWORD(wParam) == BN_CLICKED) {
            if (gHostCallback != nullptr)
                gHostCallback->ShowSmtpHelp();
            return 0;
        }
        break;
    case WM_MAIL_STATUS:
        // Only the end of a test matters here, and every status is answered with 1 even when no
        // test session exists.
        if ((wParam == MAIL_STATUS_DELIVERED || wParam == MAIL_STATUS_FAILED) && m_testSession != nullptr)
            OnTestEnded(lParam);
        return 1;
    case WM_ZUP_CLOSE_REQUEST:
        // Ending with 0 rather than IDOK means the caller takes none of the dialog's values.
        EndDialog(0);
        return 1;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

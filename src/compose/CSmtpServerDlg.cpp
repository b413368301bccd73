#include "CSmtpServerDlg.h"

#include "DataExchange.h"
#include "DialogTemplates.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "ServerSecurity.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <zupemail.h>

namespace {
constexpr int IDC_SERVER_NAME = 1000;
constexpr int IDC_SECURITY = 1001;
constexpr SmtpSecurity SecurityChoices[] = {SmtpSecurity::Tls, SmtpSecurity::StartTls, SmtpSecurity::None};
constexpr int IDC_SMTP_HELP = 3;
constexpr int ServerNameLimit = 260;
} // namespace

CSmtpServerDlg::CSmtpServerDlg(CWnd* parent) : CDialog(*FindDialogTemplate(IDD_SMTP_SERVER), parent) {}

BOOL CSmtpServerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_serverName.clear();
    if (gHostCallback != nullptr)
        m_serverName = gHostCallback->GetMailServer();
    UpdateData(false);
    GetDialog()->setWindowIcon(LoadIcon(IDI_ZUPEMAIL));
    GetDlgItemAs<QLineEdit>(IDC_SERVER_NAME)->setMaxLength(ServerNameLimit);
    m_security = StoredServerSecurity();
    auto* security = GetDlgItemAs<QComboBox>(IDC_SECURITY);
    for (const SmtpSecurity mode : SecurityChoices) {
        security->addItem(SecurityName(mode));
        if (mode == m_security.mode)
            security->setCurrentIndex(security->count() - 1);
    }
    EnableOk();
    return TRUE;
}

void CSmtpServerDlg::EnableOk()
{
    GetDlgItem(IDOK)->setEnabled(!m_serverName.empty());
}

void CSmtpServerDlg::OnOK()
{
    UpdateData(true);
    const int chosen = GetDlgItemAs<QComboBox>(IDC_SECURITY)->currentIndex();
    if (chosen >= 0 && chosen < static_cast<int>(std::size(SecurityChoices)))
        m_security.mode = SecurityChoices[chosen];
    EndDialog(IDOK);
}

void CSmtpServerDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, IDC_SERVER_NAME, m_serverName);
}

LRESULT CSmtpServerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_SERVER_NAME && HIWORD(wParam) == EN_CHANGE) {
            UpdateData(true);
            EnableOk();
            return 0;
        }
        if (LOWORD(wParam) == IDC_SMTP_HELP && HIWORD(wParam) == BN_CLICKED) {
            if (gHostCallback != nullptr)
                gHostCallback->ShowSmtpHelp();
            return 0;
        }
        break;
    case WM_ZUP_CLOSE_REQUEST:
        EndDialog(0);
        return 1;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

#pragma once
// The small modal dialog in which the user names the outgoing (SMTP) server and how it is
// protected. It starts from the name the host keeps and the stored mode, and will not end with
// OK while the name is empty. Its caller stores what it returns.

#include "CDialog.h"
#include "MessageJob.h"

#include <string>

class CSmtpServerDlg : public CDialog {
public:
    explicit CSmtpServerDlg(CWnd* parent);

    // The name as entered; valid after the dialog ended with IDOK.
    const std::string& ServerName() const { return m_serverName; }
    // The stored settings with the mode as chosen; valid after the dialog ended with IDOK.
    const SmtpSecurityOptions& Security() const { return m_security; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void EnableOk();

    std::string m_serverName;
    SmtpSecurityOptions m_security;
};

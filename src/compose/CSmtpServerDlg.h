#pragma once
// The small modal dialog in which the user names the outgoing (SMTP) server. It starts from
// the name the host keeps and will not end with OK while the name is empty.

#include "CDialog.h"

#include <string>

class CSmtpServerDlg : public CDialog {
public:
    explicit CSmtpServerDlg(CWnd* parent);

    // The name as entered; valid after the dialog ended with IDOK.
    const std::string& ServerName() const { return m_serverName; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void EnableOk();

    std::string m_serverName;
};

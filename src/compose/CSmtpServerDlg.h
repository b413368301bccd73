#pragma once
// The small modal dialog in which the user names the outgoing (SMTP) server, how it is
// protected, and the login. It starts from the name the host keeps, the stored mode and user
// name, and the password the store holds, and will not end with OK while the name is empty, nor
// with a login over a plain connection. On OK it hands the password to the password store
// (keyring or memory, as "Remember password" says); its caller stores the rest. "Test connection"
// tries the server as entered and says what it found.

#include "CDialog.h"
#include "MessageJob.h"

#include <QString>
#include <memory>
#include <string>

class CMailSession;

class CSmtpServerDlg : public CDialog {
public:
    explicit CSmtpServerDlg(CWnd* parent);
    ~CSmtpServerDlg() override;

    // The sender a connection test greets the server for; without one there is no test.
    void SetSenderAddress(std::string address) { m_senderAddress = std::move(address); }

    // Opens with the password field to fill in, with a line saying why.
    void AskForPassword(std::string reason);

    // The name as entered; valid after the dialog ended with IDOK.
    const std::string& ServerName() const { return m_serverName; }
    // The stored settings with the mode and login as chosen, the password included; valid after
    // the dialog ended with IDOK.
    const SmtpSecurityOptions& Security() const { return m_security; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    void EnableOk();
    void LoadPassword();
    void KeepPassword();
    // The chosen mode into m_security; false (after telling the user) for a login in the clear.
    bool TakeSecurity();
    void OnTestConnection();
    void OnTestEnded(LPARAM job);

    std::string m_serverName;
    SmtpSecurityOptions m_security;
    std::string m_askReason;
    // The password the store gave, and for which key; whether the user changed the field since.
    QString m_loadedKey;
    bool m_loaded = false;
    bool m_loadedRemembered = false;
    bool m_passwordEdited = false;
    std::string m_senderAddress;
    // The connection test's own session, made on the first test, its status sent to this dialog.
    std::unique_ptr<CMailSession> m_testSession;
    bool m_testing = false;
};

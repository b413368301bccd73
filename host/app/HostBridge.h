#pragma once
// The host's side of the plug-in's contracts: the callback object and the message API handler,
// turned into Qt signals for the host's windows and scripts.

#include <QObject>
#include <string>
#include <zupemail/zupemail.h>

class HostBridge : public QObject, public HostCallback {
    Q_OBJECT
public:
    explicit HostBridge(QObject* parent = nullptr);
    ~HostBridge() override;

    // Installs this bridge as the message API handler and sets the registry paths.
    void Install(const std::string& baseRegistryKey, const std::string& ownerRegistryKey);

    void SetServer(const std::string& server) { m_server = server; }
    const std::string& Server() const { return m_server; }

    const char* GetMailServer() override;
    void SetMailServer(const char* serverName) override;
    void ShowFindUser() override;
    void OnMailSent() override;
    void ShowSmtpHelp() override;

signals:
    void serverStored(const QString& server);
    void findUserRequested();
    void mailSent();
    void smtpHelpRequested();
    // The last compose window has closed.
    void allWindowsClosed();
    // A message is going to the server: bytes handed over so far, of its size.
    void sendProgress(qint64 sent, qint64 total);
    // The send reported by sendProgress has ended, delivered or not.
    void sendEnded();

private:
    static std::int32_t HandleRequest(std::int32_t request, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t);

    std::string m_server;
    std::string m_baseRegistryKey;
    std::string m_ownerRegistryKey;
};

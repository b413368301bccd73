#pragma once
// zup-host's window: the user's own details, the contact list, the ways to open the e-mail
// plug-in's compose window, and the outbox, which it keeps sending while it runs.

#include "ContactModel.h"
#include "ContactsFile.h"
#include "HostSettings.h"
#include "SecretStore.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <zupemail/zupemail.h>

class HostBridge;
class OutboxDialog;
class OutboxSender;
class PluginLoader;
class ServerLogin;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // keyring: where passwords are remembered; the desktop keyring when none is given.
    HostWindow(PluginLoader& plugin, HostBridge& bridge, QWidget* parent = nullptr,
               std::unique_ptr<SecretBackend> keyring = nullptr);
    ~HostWindow() override;

    ContactModel& Contacts() { return m_contacts; }
    QTableView* ContactView() const { return m_view; }
    // Opens a compose window addressed to the selected contacts and hands it every contact.
    void OpenCompose(bool fullWindow, const QStringList& attachments = {});
    // Offers the drafts an earlier run left (Reopen, Discard, Later), once, at start.
    void OfferDrafts();
    bool ImportVCard(const QString& path, QString* error);
    bool ExportVCard(const QString& path, QString* error) const;
    // Shows the outbox view (one at a time) and gives it.
    OutboxDialog* ShowOutbox();
    // Takes an outbox item back into a compose window, the contacts handed to it.
    void OpenOutboxItem(const std::string& id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* BuildDetails(std::unique_ptr<SecretBackend> keyring);
    QWidget* BuildContacts();
    void BuildMenus();
    void LoadContacts();
    void SaveContacts();
    void FindUser();
    void ShowSmtpHelp();
    void AttachFiles();
    void HandContacts(HWND window);

    void SendDueMessages();

    PluginLoader& m_plugin;
    HostBridge& m_bridge;
    HostSettings m_settings;
    ContactsFile m_contactsFile;
    ContactModel m_contacts;
    QTableView* m_view = nullptr;
    QLineEdit* m_displayName = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_server = nullptr;
    ServerLogin* m_login = nullptr;
    QPlainTextEdit* m_signature = nullptr;
    QLabel* m_signatureUsage = nullptr;
    bool m_windowsOpen = false;
    // Quitting: the compose windows were asked to close; the window closes once they are gone,
    // or once they have had their time.
    bool m_quitting = false;
    bool m_quitWaitOver = false;
    // What the outbox holds goes while the window runs: at once, then as each next try comes.
    std::unique_ptr<OutboxSender> m_outboxSender;
    QTimer m_outboxTimer;
    QPointer<OutboxDialog> m_outboxDialog;
};

// The help shown for choosing an outgoing server.
QString SmtpHelpText();

// The status bar's report of what kept part of a vCard file from loading: each problem once, what
// was left out first.
QString DescribeProblems(const QString& file, const QList<VCard::Problem>& problems);

// How much of the signature the plug-in takes, shown as the user types.
QString SignatureUsage(const QString& signature);

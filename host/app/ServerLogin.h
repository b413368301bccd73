#pragma once
// The login rows of the host's "My details": how the outgoing server is protected, the user
// name, the password and whether the keyring remembers it. The mode and user name go to the
// settings the plug-in reads; the password goes to the same keyring entry the plug-in's server
// dialog uses, never to the settings. A password not remembered stays with this process only,
// so the compose window asks for it once per run.

#include "HostSettings.h"
#include "SecretStore.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

class ServerLogin : public QObject {
    Q_OBJECT
public:
    ServerLogin(HostSettings& settings, std::unique_ptr<SecretBackend> keyring, QWidget* box);

    void AddRows(QFormLayout& form);
    // The server's name changed: the password now belongs to the new name.
    void ServerChanged();
    // The plug-in's server dialog stored the settings: show them.
    void SettingsStored();

private:
    QString Key() const;
    void Load();
    void Keep();
    void ShowNote(const QString& text);

    HostSettings& m_settings;
    SecretStore m_store;
    QComboBox* m_security = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_note = nullptr;
    // What the store holds as far as this window knows.
    QString m_keptKey;
    QString m_keptPassword;
    bool m_keptRemembered = false;
    bool m_passwordEdited = false;
};

/*
 * Builds the security, user name, password and remember controls of the outgoing-server login and
 * keeps them in step with HostSettings and a SecretStore over the keyring. Security and user name
 * go to settings as they change; the password reaches the store only through Keep, keyed by server
 * and user name. Load asks the store and fills the fields unless the user typed or the key changed
 * meanwhile. m_keptKey, m_keptPassword and m_keptRemembered record what was last stored, so Keep
 * skips repeat writes and can forget a previous key.
 */
#include "ServerLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
// The plug-in's names for the modes, in its drop-down's order.
const QStringList SecurityNames{QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"),
                                QStringLiteral("None")};
} // namespace

ServerLogin::ServerLogin(HostSettings& settings, std::unique_ptr<SecretBackend> keyring, QWidget* box)
    : QObject(box), m_settings(settings), m_store(std::move(keyring))
{
    m_security = new QComboBox(box);
    m_security->addItems(SecurityNames);
    // A saved name not in the list gives indexOf -1, clamped to 0, so SSL/TLS is the fallback.
    m_security->setCurrentIndex(std::max<qsizetype>(0, SecurityNames.indexOf(m_settings.Security())));
    m_security->setObjectName(QStringLiteral("security"));
    m_security->setToolTip(tr("SSL/TLS (port 465), STARTTLS (port 587) or None (plain, port 25)"));
    m_userName = new QLineEdit(m_settings.UserName(), box);
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setPlaceholderText(tr("Empty when the server needs no login"));
    m_password = new QLineEdit(box);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setToolTip(tr("Sent only over SSL/TLS or STARTTLS, never in the clear"));
    m_remember = new QCheckBox(tr("&Remember password"), box);
    m_remember->setObjectName(QStringLiteral("rememberPassword"));
    m_remember->setToolTip(tr("Keep the password in the desktop keyring; otherwise the e-mail window asks "
                              "for it once each time zup-host runs"));
    // Checked by default; Load then sets it from the stored entry or from whether the keyring is
    // reachable.
    m_remember->setChecked(true);
    m_note = new QLabel(box);
    m_note->setObjectName(QStringLiteral("loginNote"));
    m_note->setWordWrap(true);
    m_note->hide();

    connect(m_security, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        m_settings.SetSecurity(name);
        Keep();
    });
    // The user name goes to settings trimmed on every keystroke, while the password is kept only
    // when editing finishes.
    connect(m_userName, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.SetUserName(text.trimmed()); });
    connect(m_userName, &QLineEdit::editingFinished, this, &ServerLogin::Keep);
    // textEdited fires only on user input, not on setText in Load, so this marks typing that Load
    // must not overwrite.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    connect(m_password, &QLineEdit::editingFinished, this, &ServerLogin::Keep);
    connect(m_remember, &QCheckBox::toggled, this, &ServerLogin::Keep);
    Load();
}

void ServerLogin::AddRows(QFormLayout& form)
{
    form.addRow(tr("Se&curity:"), m_security);
    form.addRow(tr("&User name:"), m_userName);
    form.addRow(tr("&Password:"), m_password);
    form.addRow(QString(), m_remember);
    form.addRow(QString(), m_note);
}

QString ServerLogin::Key() const
{
    // Depends on the server in settings and the trimmed user name, so either changing gives a
    // different key.
    return SecretStore::Key(m_settings.MailServer().toStdString(),
                            m_userName->text().trimmed().toStdString());
}

void ServerLogin::Load()
{
    // Without a user name there is no password to show, but the answer tells whether a keyring
    // is there to remember one.
    const bool noUser = m_userName->text().trimmed().isEmpty();
    const QString key = Key();
    m_store.Find(key, this, [this, key, noUser](std::optional<SecretStore::Found> found) {
        m_remember->setEnabled(m_store.KeyringReachable());
        if (noUser) {
            // The blocker stops toggled from calling Keep while the box is adjusted.
            const QSignalBlocker quiet(m_remember);
            m_remember->setChecked(m_remember->isChecked() && m_store.KeyringReachable());
            return;
        }
        // What the user typed meanwhile, or another login, stays.
        if (m_passwordEdited || key != Key())
            return;
        m_keptKey = key;
        m_keptPassword = found ? QString::fromStdString(found->password) : QString();
        m_keptRemembered = found && found->remembered;
        const QSignalBlocker quiet(m_remember);
        m_password->setText(m_keptPassword);
        // With no entry found, remember follows whether the keyring is reachable.
        m_remember->setChecked(found ? found->remembered : m_store.KeyringReachable());
    });
}

void ServerLogin::ServerChanged()
{
    Keep();
}

// Blockers keep the reloaded fields from writing settings or calling Keep; the password state is
// then reset and Load fetches the entry for the stored login.
void ServerLogin::SettingsStored()
{
    const QSignalBlocker quietSecurity(m_security);
    const QSignalBlocker quietUser(m_userName);
    m_security->setCurrentIndex(std::max<qsizetype>(0, SecurityNames.indexOf(m_settings.Security())));
    m_userName->setText(m_settings.UserName());
    m_passwordEdited = false;
    m_password->clear();
    // With no kept key, the next Keep forgets no earlier login.
    m_keptKey.clear();
    ShowNote({});
    Load();
}

void ServerLogin::ShowNote(const QString& text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

void ServerLogin::Keep()
{
    const QString password = m_password->text();
    // Without a server and user name there is no key, so nothing is stored; the note appears only
    // when a password was typed.
    if (m_userName->text().trimmed().isEmpty() || m_settings.MailServer().isEmpty()) {
        ShowNote(password.isEmpty() ? QString()
                                    : tr("Enter the server and the user name to keep the password."));
        return;
    }
    if (m_security->currentText() == QStringLiteral("None") && !password.isEmpty()) {
        ShowNote(tr("A password is sent only over SSL/TLS or STARTTLS. Choose one of them, or clear the "
                    "password: it was not kept."));
        return;
    }
    const QString key = Key();
    // An unreachable keyring makes remember false, so the password is kept without being
    // remembered and the note below says so.
    const bool remember = m_remember->isChecked() && m_store.KeyringReachable();
    if (key == m_keptKey && password == m_keptPassword && remember == m_keptRemembered) {
        ShowNote({});
        return;
    }
    // The password belongs to one login: a renamed server or user leaves nothing behind.
    if (!m_keptKey.isEmpty() && m_keptKey != key)
        m_store.Forget(m_keptKey);
    // An empty password forgets the entry: with the same password, renaming user a to b forgets
    // the key for a and keeps the key for b.
    if (password.isEmpty())
        m_store.Forget(key);
    else
        m_store.Keep(key, password.toStdString(), remember);
    m_keptKey = key;
    m_keptPassword = password;
    m_keptRemembered = remember;
    ShowNote(password.isEmpty() || remember ? QString()
                                            : tr("The password is not remembered: the e-mail window asks for "
                                                 "it once each time zup-host runs."));
}

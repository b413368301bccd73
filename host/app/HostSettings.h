#pragma once
// What the host keeps about its user: display name, own address, outgoing server with its
// security and user name, and the signature the plug-in appends to each message. Everything lives in the
// per-user registry the plug-in reads too, under the host's own key.

#include <QString>
#include <string>

class HostSettings {
public:
    QString DisplayName() const;
    void SetDisplayName(const QString& name);
    QString EmailAddress() const;
    void SetEmailAddress(const QString& address);
    QString MailServer() const;
    void SetMailServer(const QString& server);
    // How the server is protected ("SSL/TLS", "STARTTLS", "None") and the user name it is logged
    // in with, where the plug-in reads them. The password is in the keyring, never here.
    QString Security() const;
    void SetSecurity(const QString& security);
    QString UserName() const;
    void SetUserName(const QString& userName);
    // Value "Email Message" of "DefaultPrefs": the plug-in appends it to every body.
    QString Signature() const;
    // Stores the longest start of signature that the plug-in reads (FitSignature).
    void SetSignature(const QString& signature);
    // The plug-in reads at most this many bytes of signature (its buffer holds one more, the
    // terminator); a longer value it leaves out entirely.
    static constexpr qsizetype SignatureLimit = 505;
    // The longest start of text, cut between characters, whose UTF-8 fits SignatureLimit.
    static QString FitSignature(const QString& text);

    // The key paths the plug-in is given (gBaseRegistryKey, gBaseOwnerRegistryKey).
    static std::string BaseRegistryKey();
    std::string OwnerRegistryKey() const;

    // Where the contact list is kept, as a vCard file.
    static QString ContactsFile();
    // Held by the host window while it runs: one window at a time keeps the contacts.
    static QString InstanceLockFile();

private:
    static QString Read(const char* subkey, const char* name);
    static void Write(const char* subkey, const char* name, const QString& value);
};

// The From text the host hands the plug-in: "Display Name" <address>, the name quoted as RFC
// 5322 needs; the bare address when there is no name.
QString FromText(const QString& displayName, const QString& address);

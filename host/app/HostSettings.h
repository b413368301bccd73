#pragma once
// What the host keeps about its user: display name, own address, outgoing server, and the
// signature the plug-in appends to each message. Everything lives in the per-user registry the
// plug-in reads too, under the host's own key.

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
    // Value "Email Message" of "DefaultPrefs": the plug-in appends it to every body.
    QString Signature() const;
    void SetSignature(const QString& signature);

    // The key paths the plug-in is given (gBaseRegistryKey, gBaseOwnerRegistryKey).
    static std::string BaseRegistryKey();
    std::string OwnerRegistryKey() const;

    // Where the contact list is kept, as a vCard file.
    static QString ContactsFile();

private:
    static QString Read(const char* subkey, const char* name);
    static void Write(const char* subkey, const char* name, const QString& value);
};

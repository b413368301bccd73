#include "HostSettings.h"

#include "BCRegistryKey.h"

#include <QStandardPaths>

namespace {
constexpr const char* BaseKey = "Software\\Corvanta\\ZUP\\";
constexpr const char* HostSubkey = "Host";
constexpr const char* PrefsSubkey = "DefaultPrefs";
// The plug-in reads the signature into a buffer of this many characters.
constexpr std::size_t SignatureCapacity = 506;
} // namespace

QString HostSettings::Read(const char* subkey, const char* name)
{
    BCRegistryKey key;
    std::string value;
    if (key.Open(HKEY_CURRENT_USER, BaseKey, subkey) && key.ReadString(name, value, 4096))
        return QString::fromStdString(value);
    return {};
}

void HostSettings::Write(const char* subkey, const char* name, const QString& value)
{
    BCRegistryKey key;
    if (key.Create(HKEY_CURRENT_USER, BaseKey, subkey))
        key.WriteString(name, value.toStdString());
}

QString HostSettings::DisplayName() const
{
    return Read(HostSubkey, "Display Name");
}
void HostSettings::SetDisplayName(const QString& name)
{
    Write(HostSubkey, "Display Name", name);
}
QString HostSettings::EmailAddress() const
{
    return Read(HostSubkey, "Email Address");
}
void HostSettings::SetEmailAddress(const QString& address)
{
    Write(HostSubkey, "Email Address", address);
}
QString HostSettings::MailServer() const
{
    return Read(HostSubkey, "Mail Server");
}
void HostSettings::SetMailServer(const QString& server)
{
    Write(HostSubkey, "Mail Server", server);
}
QString HostSettings::Signature() const
{
    return Read(PrefsSubkey, "Email Message");
}

void HostSettings::SetSignature(const QString& signature)
{
    // Longer text would not reach the plug-in at all, so keep what fits.
    QByteArray bytes = signature.toUtf8();
    if (bytes.size() >= static_cast<qsizetype>(SignatureCapacity))
        bytes = QString::fromUtf8(bytes.left(SignatureCapacity - 1)).toUtf8();
    Write(PrefsSubkey, "Email Message", QString::fromUtf8(bytes));
}

std::string HostSettings::BaseRegistryKey()
{
    return BaseKey;
}

std::string HostSettings::OwnerRegistryKey() const
{
    std::string owner = EmailAddress().toStdString();
    std::erase_if(owner,
                  [](char c) { return c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20; });
    return std::string(BaseKey) + "Users\\" + (owner.empty() ? "default" : owner) + "\\";
}

QString HostSettings::ContactsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zup-host/contacts.vcf");
}

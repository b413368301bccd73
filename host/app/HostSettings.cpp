/*
 * Keeps the host's user settings as string values in the per-user registry. Every getter and
 * setter is one Read or Write of a value name in a subkey below the base key, and the key is
 * opened afresh each time with no cache. Read returns empty text when the key or value cannot be
 * read, so a missing value and an empty one look alike. The class also derives the key paths
 * handed to the plug-in, the data file locations, a signature cut to what the plug-in accepts, and
 * the From text.
 */
#include "HostSettings.h"

#include "BCRegistryKey.h"

#include <QStandardPaths>
#include <QTextBoundaryFinder>

namespace {
constexpr const char* BaseKey = "Software\\Corvanta\\ZUP\\";
constexpr const char* HostSubkey = "Host";
constexpr const char* PrefsSubkey = "DefaultPrefs";
// Shared with the plug-in, which keeps the same values from its server dialog.
constexpr const char* SecuritySubkey = "Mail Server Security";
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
    // When the key cannot be created, the value is dropped without notice; the setters return
    // nothing.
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
QString HostSettings::Security() const
{
    const QString security = Read(SecuritySubkey, "Security");
    // A missing or empty value reads as "None".
    return security.isEmpty() ? QStringLiteral("None") : security;
}
void HostSettings::SetSecurity(const QString& security)
{
    Write(SecuritySubkey, "Security", security);
}
QString HostSettings::UserName() const
{
    return Read(SecuritySubkey, "User Name");
}
void HostSettings::SetUserName(const QString& userName)
{
    Write(SecuritySubkey, "User Name", userName);
}
QString HostSettings::Signature() const
{
    return Read(PrefsSubkey, "Email Message");
}

void HostSettings::SetSignature(const QString& signature)
{
    // Longer text would not reach the plug-in at all, so keep what fits.
    Write(PrefsSubkey, "Email Message", FitSignature(signature));
}

QString HostSettings::FitSignature(const QString& text)
{
    // This is the fast path: text already within the limit is returned whole.
    if (text.toUtf8().size() <= SignatureLimit)
        return text;
    // The cut is made only at grapheme boundaries, so a base letter is never split from its
    // combining marks. Example: 504 ASCII letters followed by a two-byte letter. The running count
    // reaches 504, the next step makes it 506, which is over 505, so the loop stops and 504
    // characters are kept.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    qsizetype octets = 0;
    // toNextBoundary returns -1 past the end, which ends the loop after the last grapheme.
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        // Each grapheme is encoded on its own; the sum equals the UTF-8 size of the whole prefix,
        // because whole characters encode independently.
        octets += QStringView(text).mid(fits, end - fits).toUtf8().size();
        if (octets > SignatureLimit)
            break;
        fits = end;
    }
    return text.left(fits);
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
    // An empty or fully stripped address falls back to "default", which gives the base key
    // followed by Users\default\.
    return std::string(BaseKey) + "Users\\" + (owner.empty() ? "default" : owner) + "\\";
}

QString HostSettings::InstanceLockFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zup-host/zup-host.lock");
}

QString HostSettings::ContactsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zup-host/contacts.vcf");
}

QString FromText(const QString& displayName, const QString& address)
{
    QString name;
    for (const QChar c : displayName.trimmed()) {
        if (c == u'"' || c == u'\\')
            name += u'\\';
        // Control characters other than tab, and DEL, become spaces, so no line break can enter
        // the header text.
        name += (c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F ? QChar(u' ') : c;
    }
    if (name.isEmpty())
        return address;
    const QString quoted = u'"' + name + u'"';
    return address.isEmpty() ? quoted : quoted + QStringLiteral(" <") + address + u'>';
}

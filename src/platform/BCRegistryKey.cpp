/*
 * Keeps registry-style keys and values as groups of one user-scope INI file, through QSettings.
 * Each Open or Create makes its own QSettings object, enters the key's group and holds it. Reads
 * and writes fail while no key is open, and Close syncs to disk before letting go.
 */
#include "BCRegistryKey.h"

#include <QSettings>

namespace {
std::unique_ptr<QSettings> OpenStorage()
{
    // The organisation and application names fix the file's name and its place under the user's
    // configuration folder.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("zupemail"),
                                       QStringLiteral("registry"));
}
} // namespace

BCRegistryKey::BCRegistryKey() = default;

BCRegistryKey::~BCRegistryKey()
{
    Close();
}

std::string BCRegistryKey::StorageFile()
{
    return OpenStorage()->fileName().toStdString();
}

std::string BCRegistryKey::GroupOf(const std::string& keyPath, const std::string& subkey)
{
    std::string group;
    std::string part;
    // Both paths are split on either slash and empty parts are dropped: "A\B\" and "C" give A/B/C,
    // and "\A//B" with "" gives A/B.
    for (const char c : keyPath + "\\" + subkey + "\\") {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                group += (group.empty() ? "" : "/") + part;
            part.clear();
        } else {
            part += c;
        }
    }
    return group;
}

// The root is not used: every key lies in the one file.
BOOL BCRegistryKey::Open(HKEY, const std::string& keyPath, const std::string& subkey)
{
    Close();
    auto settings = OpenStorage();
    const QString group = QString::fromStdString(GroupOf(keyPath, subkey));
    if (group.isEmpty())
        return FALSE;
    settings->beginGroup(group);
    // A group with neither values nor sub-groups counts as missing, so this fails for a key that
    // was created but never written to.
    if (settings->childKeys().isEmpty() && settings->childGroups().isEmpty())
        return FALSE;
    m_settings = std::move(settings);
    return TRUE;
}

BOOL BCRegistryKey::Create(HKEY, const std::string& keyPath, const std::string& subkey)
{
    Close();
    auto settings = OpenStorage();
    const QString group = QString::fromStdString(GroupOf(keyPath, subkey));
    // An empty path or a file that cannot be written makes Create fail.
    if (group.isEmpty() || !settings->isWritable())
        return FALSE;
    settings->beginGroup(group);
    m_settings = std::move(settings);
    return TRUE;
}

BOOL BCRegistryKey::ReadString(const std::string& name, std::string& value, std::size_t maxLength) const
{
    if (!m_settings)
        return FALSE;
    const QVariant stored = m_settings->value(QString::fromStdString(name));
    if (!stored.isValid())
        return FALSE;
    std::string text = stored.toString().toStdString();
    // maxLength counts the terminator: "abc" fits in 4 but not in 3.
    if (text.size() + 1 > maxLength)
        return FALSE;
    value = std::move(text);
    return TRUE;
}

BOOL BCRegistryKey::ReadInteger(const std::string& name, int& value) const
{
    if (!m_settings)
        return FALSE;
    bool ok = false;
    const int stored = m_settings->value(QString::fromStdString(name)).toInt(&ok);
    // A missing or non-numeric value fails toInt, and value is left as it was.
    if (!ok)
        return FALSE;
    value = stored;
    return TRUE;
}

BOOL BCRegistryKey::WriteString(const std::string& name, const std::string& value)
{
    if (!m_settings)
        return FALSE;
    m_settings->setValue(QString::fromStdString(name), QString::fromStdString(value));
    return TRUE;
}

BOOL BCRegistryKey::WriteInteger(const std::string& name, int value)
{
    if (!m_settings)
        return FALSE;
    m_settings->setValue(QString::fromStdString(name), value);
    return TRUE;
}

void BCRegistryKey::Close()
{
    // Synced before release, so the writes are on disk when Close returns; the destructor calls
    // this too.
    if (m_settings)
        m_settings->sync();
    m_settings.reset();
}

#pragma once
// The per-user registry on QSettings: a key path and subkey under the user's root become a
// settings group ("A\B\" + "C" is group A/B/C) of one INI file in the user's configuration
// folder, so values survive a restart.

#include "WindowTypes.h"

#include <memory>
#include <string>

class QSettings;

enum class HKEY { CurrentUser };
constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;

class BCRegistryKey {
public:
    BCRegistryKey();
    ~BCRegistryKey();
    BCRegistryKey(const BCRegistryKey&) = delete;
    BCRegistryKey& operator=(const BCRegistryKey&) = delete;

    // An existing key only.
    BOOL Open(HKEY root, const std::string& keyPath, const std::string& subkey);
    // Opens the key, making it when it does not exist.
    BOOL Create(HKEY root, const std::string& keyPath, const std::string& subkey);
    // Fails when the value is missing or does not fit maxLength characters with its terminator.
    BOOL ReadString(const std::string& name, std::string& value, std::size_t maxLength) const;
    BOOL ReadInteger(const std::string& name, int& value) const;
    BOOL WriteString(const std::string& name, const std::string& value);
    BOOL WriteInteger(const std::string& name, int value);
    // Writes what was changed to disk.
    void Close();

    // Where the values live; tests and hosts read it.
    static std::string StorageFile();
    // "A\B\" and "C" as the settings group "A/B/C".
    static std::string GroupOf(const std::string& keyPath, const std::string& subkey);

private:
    std::unique_ptr<QSettings> m_settings;
};

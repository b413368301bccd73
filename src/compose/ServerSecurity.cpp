/*
 * Reads and writes the outgoing server's security settings in a per-user registry subkey, and lays
 * a script's environment variables over them. StoredServerSecurity gives the registry view.
 * LoadServerSecurity starts from that view and lets any set variable replace the mode, CA file,
 * user name or credential. StoreServerSecurity writes back only the mode, the fingerprint and the
 * user name. The script password is read once and then kept for the process.
 */
#include "ServerSecurity.h"

#include "BCRegistryKey.h"

#include <ZUPMsgAPI.h>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
constexpr const char* kSubkey = "Mail Server Security";
constexpr const char* kModeValue = "Security";
constexpr const char* kFingerprintValue = "Trusted Certificate";
constexpr const char* kUserValue = "User Name";

constexpr std::size_t kMaxPassword = 4096;

std::string KeyPath()
{
    // An unset base key gives an empty path rather than a null pointer.
    return gBaseRegistryKey != nullptr ? gBaseRegistryKey : "";
}

// The script's password, read from its descriptor on first use and kept for the run.
const std::string& ScriptPassword()
{
    static const std::string password = [] {
        std::string text;
        const char* number = std::getenv(kPasswordFdVariable);
        int fd = -1;
        // An unset, non-numeric or negative descriptor number gives an empty password and reads
        // nothing; from_chars also accepts a number followed by other characters.
        if (number == nullptr ||
            std::from_chars(number, number + std::strlen(number), fd).ec != std::errc() || fd < 0)
            return text;
        char c = 0;
        // Reads one byte at a time and stops at the first newline, end of file, read error or 4096
        // bytes; a trailing carriage return is then dropped, so CRLF line ends give the same
        // password.
        while (text.size() < kMaxPassword && ::read(fd, &c, 1) == 1 && c != '\n')
            text += c;
        if (text.ends_with('\r'))
            text.pop_back();
        ::close(fd);
        return text;
    }();
    return password;
}
} // namespace

std::optional<SmtpSecurity> SecurityFromName(std::string_view name)
{
    if (name == "SSL/TLS" || name == "tls")
        return SmtpSecurity::Tls;
    if (name == "STARTTLS" || name == "starttls")
        return SmtpSecurity::StartTls;
    if (name == "None" || name == "none")
        return SmtpSecurity::None;
    return std::nullopt;
}

const char* SecurityName(SmtpSecurity mode)
{
    switch (mode) {
    case SmtpSecurity::Tls:
        return "SSL/TLS";
    case SmtpSecurity::StartTls:
        return "STARTTLS";
    case SmtpSecurity::None:
        break;
    }
    return "None";
}

SmtpSecurityOptions StoredServerSecurity()
{
    SmtpSecurityOptions security;
    BCRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, KeyPath(), kSubkey)) {
        std::string text;
        if (key.ReadString(kModeValue, text, 64))
            security.mode = SecurityFromName(text).value_or(SmtpSecurity::None);
        if (key.ReadString(kFingerprintValue, text, 200))
            security.trustedFingerprint = text;
        if (key.ReadString(kUserValue, text, 1024))
            security.userName = text;
    }
    return security;
}

SmtpSecurityOptions LoadServerSecurity()
{
    SmtpSecurityOptions security = StoredServerSecurity();
    if (const char* mode = std::getenv(kSecurityVariable); mode != nullptr) {
        // An unrecognized mode name in the environment keeps the stored mode but still clears the
        // stored user name.
        security.mode = SecurityFromName(mode).value_or(security.mode);
        // A script that names its own server's security logs in only as it says.
        security.userName.clear();
    }
    if (const char* caFile = std::getenv(kCaFileVariable); caFile != nullptr)
        security.caFile = caFile;
    if (const char* user = std::getenv(kUserVariable); user != nullptr) {
        security.userName = user;
        // When a token command is given, it is used instead of the password, and the descriptor is
        // not read.
        if (const char* command = std::getenv(kTokenCommandVariable); command != nullptr)
            security.tokenCommand = command;
        else
            security.password = ScriptPassword();
    }
    return security;
}

void StoreServerSecurity(const SmtpSecurityOptions& security)
{
    BCRegistryKey key;
    if (!key.Create(HKEY_CURRENT_USER, KeyPath(), kSubkey))
        return;
    key.WriteString(kModeValue, SecurityName(security.mode));
    key.WriteString(kFingerprintValue, security.trustedFingerprint);
    key.WriteString(kUserValue, security.userName);
    key.Close();
}

bool NeedsStoredPassword(const SmtpSecurityOptions& security)
{
    // Mode "None" never sends a password, so none is looked up for it.
    return !security.userName.empty() && security.password.empty() && security.mode != SmtpSecurity::None &&
           std::getenv(kUserVariable) == nullptr;
}

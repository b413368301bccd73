#include "ServerSecurity.h"

#include "BCRegistryKey.h"

#include <ZUPMsgAPI.h>
#include <cstdlib>

namespace {
constexpr const char* kSubkey = "Mail Server Security";
constexpr const char* kModeValue = "Security";
constexpr const char* kFingerprintValue = "Trusted Certificate";

std::string KeyPath()
{
    return gBaseRegistryKey != nullptr ? gBaseRegistryKey : "";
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
    }
    return security;
}

SmtpSecurityOptions LoadServerSecurity()
{
    SmtpSecurityOptions security = StoredServerSecurity();
    if (const char* mode = std::getenv(kSecurityVariable); mode != nullptr)
        security.mode = SecurityFromName(mode).value_or(security.mode);
    if (const char* caFile = std::getenv(kCaFileVariable); caFile != nullptr)
        security.caFile = caFile;
    return security;
}

void StoreServerSecurity(const SmtpSecurityOptions& security)
{
    BCRegistryKey key;
    if (!key.Create(HKEY_CURRENT_USER, KeyPath(), kSubkey))
        return;
    key.WriteString(kModeValue, SecurityName(security.mode));
    key.WriteString(kFingerprintValue, security.trustedFingerprint);
    key.Close();
}

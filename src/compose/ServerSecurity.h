#pragma once
// The outgoing server's protection, kept beside the host's server name: the mode, a certificate
// the user chose to trust, and the user name (its password lives in the password store). A script's choice
// for one run (zup-host send --security,
// --ca-file, --user) comes through the process environment and is never stored; a script's
// password is read from the descriptor it names and kept in memory only.

#include "MessageJob.h"

#include <optional>
#include <string_view>

// "SSL/TLS", "STARTTLS", "None"; the command line's "tls", "starttls", "none" as well.
std::optional<SmtpSecurity> SecurityFromName(std::string_view name);
const char* SecurityName(SmtpSecurity mode);

// The stored settings; mode "None" when nothing is stored.
SmtpSecurityOptions StoredServerSecurity();
// The stored settings with a script's choice over them: what a delivery uses.
SmtpSecurityOptions LoadServerSecurity();
// Stores the mode, the trusted fingerprint and the user name (the CA file is a script's; the
// password goes to the password store, never here).
void StoreServerSecurity(const SmtpSecurityOptions& security);
// True when the password would come from the password store rather than from a script.
bool NeedsStoredPassword(const SmtpSecurityOptions& security);

// The environment variables through which zup-host hands a script's choice to the plug-in.
constexpr const char* kSecurityVariable = "ZUP_EMAIL_SECURITY";
constexpr const char* kCaFileVariable = "ZUP_EMAIL_CA_FILE";
constexpr const char* kUserVariable = "ZUP_EMAIL_USER";
// The number of a descriptor the password is read from, once per run, up to the first line end.
constexpr const char* kPasswordFdVariable = "ZUP_EMAIL_PASSWORD_FD";
// A command that prints an OAuth 2 token, for XOAUTH2 or OAUTHBEARER in place of the password.
constexpr const char* kTokenCommandVariable = "ZUP_EMAIL_TOKEN_COMMAND";

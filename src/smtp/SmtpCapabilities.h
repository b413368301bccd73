#pragma once
// What a server's EHLO reply says it can do (RFC 5321 4.1.1.1 and the extensions' RFCs).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SmtpCapabilities {
    bool startTls = false;
    bool eightBitMime = false;
    bool smtpUtf8 = false;
    bool enhancedStatusCodes = false;
    // The server's limit in bytes when SIZE names one; 0 is "no fixed limit".
    std::optional<std::uint64_t> size;
    // The AUTH mechanisms, upper case, in the server's order.
    std::vector<std::string> authMethods;

    bool HasAuth(const std::string& method) const;

    // lines: the reply's texts after the code and its mark, line ends removed; the first line
    // is the server's greeting name and names no capability.
    static SmtpCapabilities Parse(const std::vector<std::string>& lines);
};

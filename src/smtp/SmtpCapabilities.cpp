/*
 * Parses EHLO reply lines into an SmtpCapabilities record. Parse skips the first line, takes each
 * later line's first word as a keyword, upper-cases it, and reads any arguments that keyword
 * needs; unknown keywords are ignored. HasAuth upper-cases its argument to match the stored
 * mechanisms, so the match ignores case.
 */
#include "SmtpCapabilities.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {
std::string Upper(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        // Only ASCII a to z change; all other bytes pass through.
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}
} // namespace

bool SmtpCapabilities::HasAuth(const std::string& method) const
{
    return std::ranges::find(authMethods, Upper(method)) != authMethods.end();
}

SmtpCapabilities SmtpCapabilities::Parse(const std::vector<std::string>& lines)
{
    SmtpCapabilities found;
    // Starts at 1 because the first line is the greeting name.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        keyword = Upper(keyword);
        if (keyword == "STARTTLS") {
            found.startTls = true;
        } else if (keyword == "8BITMIME") {
            found.eightBitMime = true;
        } else if (keyword == "SMTPUTF8") {
            found.smtpUtf8 = true;
        } else if (keyword == "ENHANCEDSTATUSCODES") {
            found.enhancedStatusCodes = true;
        } else if (keyword == "SIZE") {
            std::string limit;
            std::uint64_t value = 0;
            if (!(words >> limit)) {
                // A bare SIZE means no fixed limit, stored as 0.
                found.size = 0;
            } else {
                const auto [end, error] = std::from_chars(limit.data(), limit.data() + limit.size(), value);
                // A partial parse such as "10M", or an overflow, leaves size as it was.
                if (error == std::errc() && end == limit.data() + limit.size())
                    found.size = value;
            }
        } else if (keyword == "AUTH") {
            std::string method;
            while (words >> method) {
                method = Upper(method);
                // A mechanism repeated on one or several AUTH lines is kept once, in first-seen
                // order.
                if (std::ranges::find(found.authMethods, method) == found.authMethods.end())
                    found.authMethods.push_back(method);
            }
        }
    }
    return found;
}

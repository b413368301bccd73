#include "OAuthSasl.h"

#include <QByteArray>

namespace {
// A user name as a GS2 header carries it (RFC 5801 4).
std::string SaslName(const std::string& name)
{
    std::string escaped;
    for (const char c : name)
        escaped += c == '=' ? "=3D" : c == ',' ? "=2C" : std::string(1, c);
    return escaped;
}

constexpr int kMaxChallengeText = 300;
} // namespace

std::string OAuthInitialResponse(bool xoauth2, const std::string& userName, const std::string& token)
{
    // Fields end with ^A, the message with two.
    const std::string end(1, '\x01');
    if (xoauth2)
        return "user=" + userName + end + "auth=Bearer " + token + end + end;
    return "n,a=" + SaslName(userName) + "," + end + "auth=Bearer " + token + end + end;
}

std::string DecodeOAuthChallenge(const std::string& base64)
{
    std::string text;
    for (const char c : QByteArray::fromBase64(QByteArray::fromStdString(base64)).left(kMaxChallengeText))
        if (c >= ' ' && c <= '~')
            text += c;
    return text;
}

#pragma once
// The OAuth 2 SASL texts: the initial responses of XOAUTH2 and OAUTHBEARER (RFC 7628), and the
// error challenge a server answers a refused token with.

#include <string>

// Not yet base64-encoded. xoauth2: the XOAUTH2 form; else OAUTHBEARER's, with the user name in
// its GS2 header.
std::string OAuthInitialResponse(bool xoauth2, const std::string& userName, const std::string& token);
// What a base64 error challenge (JSON) says, as printable text of a bounded length.
std::string DecodeOAuthChallenge(const std::string& base64);

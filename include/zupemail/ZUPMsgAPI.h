#pragma once
// libZUPMsgAPI: the host's message API and registry paths, which the plug-in links against.
// The host installs its handler and sets the two paths before it loads the plug-in.

#include <cstdint>

#define ZUPMSGAPI_EXPORT extern "C" __attribute__((visibility("default")))

// Request sent when the last compose window has closed (the other four arguments are 0).
constexpr std::int32_t ZUPAPI_EMAIL_WINDOWS_CLOSED = 1100;
// Sent a few times a second while a message goes to the server: a and b are the bytes handed
// over and the message's size, both shifted right by c bits so that they fit; d is 0. When the
// send has ended (delivered or failed) one last call has d = 1 and a, b, c = 0. Hosts that do
// not know it answer 0, as for any request.
constexpr std::int32_t ZUPAPI_EMAIL_SEND_PROGRESS = 1101;

using ZUPAPIHandler = std::int32_t (*)(std::int32_t request, std::int32_t a, std::int32_t b, std::int32_t c,
                                       std::int32_t d);

// Calls the installed handler; 0 when none is installed.
ZUPMSGAPI_EXPORT std::int32_t ZUPAPICall_Generic(std::int32_t request, std::int32_t a, std::int32_t b,
                                                 std::int32_t c, std::int32_t d);
ZUPMSGAPI_EXPORT void ZUPAPISetHandler(ZUPAPIHandler handler);

// Key paths under the user's registry root, '\' separated. gBaseRegistryKey holds the host's
// preferences (subkey "DefaultPrefs"); gBaseOwnerRegistryKey is the current user's path and
// ends with the separator. Both are empty until the host sets them.
ZUPMSGAPI_EXPORT const char* gBaseRegistryKey;
ZUPMSGAPI_EXPORT const char* gBaseOwnerRegistryKey;

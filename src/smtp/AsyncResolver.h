#pragma once
// The asynchronous name resolver: a look-up runs on the event loop and its end arrives as a
// posted message (wParam = request handle, high 16 bits of lParam = error, 0 on success).

#include "WindowTypes.h"

#include <QHostAddress>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// "Host not found".
constexpr int WSAHOST_NOT_FOUND = 11001;
// The look-up failed for another reason.
constexpr int WSANO_RECOVERY = 11003;

using ResolveRequest = std::uintptr_t;

// Starts a look-up of name; 0 when it cannot start. The addresses are fetched with
// BTakeResolvedAddresses once the message has arrived.
ResolveRequest BWSAAsyncGetHostByName(HWND window, UINT message, const std::string& name);
// Stops a request: its message is not posted, its result dropped. Unknown handles are ignored.
void BWSACancelAsyncRequest(ResolveRequest request);
// The addresses of a finished request (empty after an error); the request is then forgotten.
std::vector<QHostAddress> BTakeResolvedAddresses(ResolveRequest request);
// A dotted IPv4 address (four decimal numbers) in network order; 0xFFFFFFFF otherwise.
std::uint32_t Binet_addr(const std::string& text);

// The look-up behind the resolver: Qt's by default. Tests install one that answers as they
// choose (not found, late); done may be called later, once.
using HostLookupDone = std::function<void(std::vector<QHostAddress> addresses, int error)>;
using HostLookup = std::function<void(const std::string& name, HostLookupDone done)>;
void SetHostLookup(HostLookup lookup);

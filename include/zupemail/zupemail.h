#pragma once
// ZUPEmail plug-in: what a host compiles against.
//
// A host loads libZUPEmail.so, resolves the four functions below (plain C names) and calls
// them on its user-interface thread only, after it has created its QApplication:
//   1. InitZUPEmail(host) once, with the host's callback object (it must outlive the plug-in);
//   2. OpenSendMailDialog(...) for each compose window, then AddUsersDetails(window, ...) to
//      hand that window the user's contacts;
//   3. CloseZUPEmail() when it shuts down; every window then closes by itself from the event
//      loop, and the plug-in calls ZUPAPICall_Generic(1100, 0, 0, 0, 0) when the last is gone.
// Texts are NUL-terminated UTF-8.

#include <cstdint>

struct HWND__;
typedef HWND__* HWND;

// The host's side: five operations the plug-in calls, in this order in the table.
class HostCallback {
public:
    // The outgoing server name last stored with SetMailServer; empty when none. The text stays
    // valid until the next call.
    virtual const char* GetMailServer() = 0;
    virtual void SetMailServer(const char* serverName) = 0;
    // Opens the host's user search.
    virtual void ShowFindUser() = 0;
    // A message was delivered.
    virtual void OnMailSent() = 0;
    // Shows help on choosing an outgoing server.
    virtual void ShowSmtpHelp() = 0;

protected:
    ~HostCallback() = default;
};

// The drag-and-drop format in which a host offers one of its contacts: the data begins with the
// contact's user number as a 32-bit little-endian word.
inline constexpr const char* ZUPContactFormat = "Corvanta ZUP User";

#define ZUPEMAIL_EXPORT extern "C" __attribute__((visibility("default")))

ZUPEMAIL_EXPORT void InitZUPEmail(HostCallback* host);
// Opens a compose window; initialAttachment is a list of paths separated by ';', CR or LF.
// fullWindow selects the window with the voice and attachment sections; sendAtOnce sends as
// soon as the window is ready; startMinimized minimises it. Returns the window's handle.
ZUPEMAIL_EXPORT HWND OpenSendMailDialog(const char* fromText, const char* senderAddress, const char* to,
                                        const char* subject, const char* body, const char* initialAttachment,
                                        std::int32_t fullWindow, std::int32_t sendAtOnce,
                                        std::int32_t startMinimized);
// Hands one contact to an open compose window; an unknown handle is ignored.
ZUPEMAIL_EXPORT void AddUsersDetails(HWND window, const char* name1, const char* name2, const char* name3,
                                     const char* userNumber, const char* email);
ZUPEMAIL_EXPORT void CloseZUPEmail(void);

// Drafts, optional: resolve them at run time; a plug-in without them keeps no drafts. A compose
// window the user has written in is saved as a draft a few seconds after each change and when
// the host closes it; Cancel and Send remove it. A draft left when a host starts was cut short
// (the host closed its window, or ended first). Offer the drafts once at start, before opening
// windows, and only to a person, never from a script.
//
// The number of drafts no open window holds. Drafts that cannot be read are set aside, named in
// one message box, and not counted again.
ZUPEMAIL_EXPORT std::int32_t CountZUPEmailDrafts(void);
// Opens a compose window for each of them, as it was; the first `capacity` handles go to
// `windows`, for AddUsersDetails. Returns the number of windows opened.
ZUPEMAIL_EXPORT std::int32_t ReopenZUPEmailDrafts(HWND* windows, std::int32_t capacity);
// Deletes them. Returns how many were deleted.
ZUPEMAIL_EXPORT std::int32_t DiscardZUPEmailDrafts(void);
// Takes the outbox message `id` (as `zup-host outbox list` names it) back into a compose window,
// as it was when sent, so that the user can change it and send it again; it leaves the outbox.
// Its window goes to `window`, if given, for AddUsersDetails. Returns 1 when a window opened;
// 0 when not (it is being sent, is gone, or came from a script), the user told why in a box.
ZUPEMAIL_EXPORT std::int32_t OpenZUPEmailOutboxItem(const char* id, HWND* window);

// The same as function pointer types, for hosts that resolve them at run time.
using InitZUPEmailFunction = void (*)(HostCallback*);
using OpenSendMailDialogFunction = HWND (*)(const char*, const char*, const char*, const char*, const char*,
                                            const char*, std::int32_t, std::int32_t, std::int32_t);
using AddUsersDetailsFunction = void (*)(HWND, const char*, const char*, const char*, const char*,
                                         const char*);
using CloseZUPEmailFunction = void (*)();
using CountZUPEmailDraftsFunction = std::int32_t (*)();
using ReopenZUPEmailDraftsFunction = std::int32_t (*)(HWND*, std::int32_t);
using DiscardZUPEmailDraftsFunction = std::int32_t (*)();
using OpenZUPEmailOutboxItemFunction = std::int32_t (*)(const char*, HWND*);

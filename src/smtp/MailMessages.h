#pragma once
// Message numbers and codes shared by the compose window, the mail session and delivery.

#include "WindowTypes.h"

constexpr UINT WM_MAIL_RESOLVED = WM_USER + 92;
constexpr UINT WM_MAIL_REQUEST = WM_USER + 98;
constexpr UINT WM_MAIL_STATUS = WM_USER + 118;
// The close request: CloseZUPEmail, or the compose window itself once a modal child has ended;
// the compose window passes it on to its modal child, which ends.
constexpr UINT WM_ZUP_CLOSE_REQUEST = WM_USER + 135;

// Request codes of WM_MAIL_REQUEST.
constexpr WPARAM MAIL_REQUEST_CLOSE = 104;
// lParam: the code the queued jobs fail with.
constexpr WPARAM MAIL_REQUEST_FAIL_QUEUED = 154;
constexpr WPARAM MAIL_REQUEST_DELIVER = 155;

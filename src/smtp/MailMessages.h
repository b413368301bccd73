#pragma once
// Message numbers and codes shared by the compose window, the mail session and delivery.

#include "WindowTypes.h"

constexpr UINT WM_MAIL_RESOLVED = WM_USER + 92;
constexpr UINT WM_MAIL_REQUEST = WM_USER + 98;
constexpr UINT WM_MAIL_STATUS = WM_USER + 118;

// Request codes of WM_MAIL_REQUEST.
constexpr WPARAM MAIL_REQUEST_CLOSE = 104;
// lParam: the code the queued jobs fail with.
constexpr WPARAM MAIL_REQUEST_FAIL_QUEUED = 154;
constexpr WPARAM MAIL_REQUEST_DELIVER = 155;

// Status codes relayed to the compose window as WM_MAIL_STATUS.
constexpr WPARAM MAIL_STATUS_DELIVERED = 114;
constexpr WPARAM MAIL_STATUS_FAILED = 122;
constexpr WPARAM MAIL_STATUS_HELO = 165;
constexpr WPARAM MAIL_STATUS_CONNECTED = 166;
constexpr WPARAM MAIL_STATUS_DATA_SENT = 167;
constexpr WPARAM MAIL_STATUS_RESOLVED = 168;
constexpr WPARAM MAIL_STATUS_SECURING = 170;
constexpr WPARAM MAIL_STATUS_AUTHENTICATING = 171;

// Status codes the plug-in never posts itself, left for the socket library: any of these
// abandons the delivery, and the other makes the window forget the server's address.
constexpr WPARAM LIBRARY_ABANDON_STATUSES[] = {0, 9, 12};
constexpr WPARAM LIBRARY_FORGET_ADDRESS_STATUS = 156;

#pragma once
// Messages every window of the plug-in answers, whichever library it lives in.

#include "WindowTypes.h"

// The close request: CloseZUPEmail, or the compose window itself once a modal child has ended;
// the compose window passes it on to its modal child, which ends.
constexpr UINT WM_ZUP_CLOSE_REQUEST = WM_USER + 135;

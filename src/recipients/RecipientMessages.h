#pragma once
// Messages of recipient selection: the recipient list boxes tell the Select Names dialog about
// keys, focus and double-clicks (wParam = the list's control id), and a contact drop target
// tells the compose window which contact was dropped on which field.

#include "WindowTypes.h"

constexpr UINT WM_RECIPIENT_REMOVE = WM_USER + 131;
constexpr UINT WM_RECIPIENT_FOCUSED = WM_USER + 132;
constexpr UINT WM_RECIPIENT_ACTIVATE = WM_USER + 133;
// wParam: the contact's user number; lParam: 1 for the To field, 0 for CC.
constexpr UINT WM_CONTACT_DROPPED = WM_USER + 134;

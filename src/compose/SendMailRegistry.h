#pragma once
// The registry of open compose windows, in creation order. It does not own them: a window
// leaves it from its destructor. The host hears (request 1100) whenever the last one goes.

#include "PtrVector.h"
#include "WindowTypes.h"

class CSendMailDlg;

extern PtrVector<CSendMailDlg> gSendMailDialogs;

// The registered window with that handle, or null.
CSendMailDlg* FindSendMailDlg(HWND window);
// Removes the window (searching from the newest) and tells the host when none is left. An
// unregistered window changes nothing.
void RemoveSendMailDlg(CSendMailDlg* dialog);

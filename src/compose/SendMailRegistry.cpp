/*
 * Finds and removes compose windows in the shared global list by window handle or pointer; a
 * removal that leaves the list empty sends the host the windows-closed request.
 */
#include "SendMailRegistry.h"

#include "CSendMailDlg.h"
#include "ZUPMsgAPI.h"

// Made before and gone after the application object, which empties it at unload.
__attribute__((init_priority(1000))) PtrVector<CSendMailDlg> gSendMailDialogs;

CSendMailDlg* FindSendMailDlg(HWND window)
{
    // A null handle matches nothing, even if a registered dialog's own handle is null.
    if (window == nullptr)
        return nullptr;
    for (CSendMailDlg* dialog : gSendMailDialogs)
        if (dialog->GetSafeHwnd() == window)
            return dialog;
    return nullptr;
}

void RemoveSendMailDlg(CSendMailDlg* dialog)
{
    for (std::int32_t i = gSendMailDialogs.Count() - 1; i >= 0; --i) {
        if (gSendMailDialogs.At(i) != dialog)
            continue;
        gSendMailDialogs.RemoveAt(i);
        if (gSendMailDialogs.IsEmpty())
            ZUPAPICall_Generic(ZUPAPI_EMAIL_WINDOWS_CLOSED, 0, 0, 0, 0);
        return;
    }
}

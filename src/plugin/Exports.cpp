// The four functions a host calls, on its user-interface thread.

#include "CSendMailDlg.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "SendMailRegistry.h"
#include "UserDetails.h"
#include "zupemail.h"

void InitZUPEmail(HostCallback* host)
{
    gVoiceFileCounter = 0;
    gHostCallback = host;
}

HWND OpenSendMailDialog(const char* fromText, const char* senderAddress, const char* to, const char* subject,
                        const char* body, const char* initialAttachment, std::int32_t fullWindow,
                        std::int32_t sendAtOnce, std::int32_t startMinimized)
{
    // A module whose start-up failed opens nothing, as if it had not loaded.
    if (gSharedImageList == nullptr)
        return nullptr;
    auto* dialog = new CSendMailDlg(fromText, senderAddress, to, subject, body, initialAttachment, fullWindow,
                                    sendAtOnce, startMinimized);
    // A window that did not come up, or closed at once, is not registered.
    if (dialog->GetSafeHwnd() == nullptr)
        return nullptr;
    dialog->GetWidget()->show();
    gSendMailDialogs.Append(dialog);
    return dialog->GetSafeHwnd();
}

void AddUsersDetails(HWND window, const char* name1, const char* name2, const char* name3,
                     const char* userNumber, const char* email)
{
    if (CSendMailDlg* dialog = FindSendMailDlg(window))
        dialog->AddContact(new UserDetails(name1, name2, name3, userNumber, email));
}

void CloseZUPEmail(void)
{
    for (std::int32_t i = 0; i < gSendMailDialogs.Count(); ++i)
        PostMessage(gSendMailDialogs.At(i)->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
}

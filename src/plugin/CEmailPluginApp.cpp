#include "CEmailPluginApp.h"

#include "CImageList.h"
#include "CSendMailDlg.h"
#include "PluginGlobals.h"
#include "ResourceIds.h"
#include "SecretStore.h"
#include "SendMailRegistry.h"
#include "TempFolder.h"

#include <QCoreApplication>

namespace {
constexpr int ButtonImageWidth = 16;
constexpr QRgb MaskColour = 0xFF00FF;
} // namespace

bool CEmailPluginApp::InitInstance()
{
    auto images = std::make_unique<CImageList>();
    if (!images->Create(IDB_BUTTON_IMAGES, ButtonImageWidth, 1, MaskColour))
        return false;
    gSharedImageList = std::move(images);
    return true;
}

int CEmailPluginApp::ExitInstance()
{
    gSharedImageList.reset();
    gSecretStore.reset();
    return 0;
}

CEmailPluginApp::~CEmailPluginApp()
{
    DestroyOpenWindows();
    TempFolder::Remove();
}

void CEmailPluginApp::DestroyOpenWindows()
{
    // Without Qt's application object no widget can be touched any more.
    if (QCoreApplication::instance() == nullptr) {
        gSendMailDialogs.Clear();
        return;
    }
    // Each window leaves the registry from its destructor, the last one telling the host.
    while (!gSendMailDialogs.IsEmpty()) {
        const std::int32_t count = gSendMailDialogs.Count();
        // The host goes without having closed it: what the user wrote stays as a draft.
        gSendMailDialogs.At(count - 1)->KeepDraft();
        delete gSendMailDialogs.At(count - 1);
        if (gSendMailDialogs.Count() == count)
            gSendMailDialogs.RemoveAt(count - 1);
    }
    gSendMailDialogs.Clear();
}

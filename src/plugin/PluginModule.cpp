// The module's one application object, in the shared library only: made when the host loads
// the plug-in, gone when it unloads it.

#include "CEmailPluginApp.h"
#include "WindowHandles.h"

#include <QCoreApplication>
#include <QtGlobal>

// Outside any namespace, as the resource initialiser's declaration requires.
static void RegisterImages()
{
    Q_INIT_RESOURCE(zupemail_images);
}

namespace {
void DestroyWindowsBeforeQt()
{
    CEmailPluginApp::DestroyOpenWindows();
}

class PluginModule {
public:
    PluginModule()
    {
        // The images are compiled into this library; make sure they are registered first.
        RegisterImages();
        // Made before this object, the handle table outlives it: windows destroyed at unload
        // still retire their handles.
        WindowHandles::Instance();
        m_app.InitInstance();
        qAddPostRoutine(DestroyWindowsBeforeQt);
    }
    ~PluginModule()
    {
        qRemovePostRoutine(DestroyWindowsBeforeQt);
        m_app.ExitInstance();
    }

private:
    CEmailPluginApp m_app;
};

PluginModule thePluginModule;
} // namespace

// The module's one application object, in the shared library only: made when the host loads
// the plug-in, gone when it unloads it.

#include "CEmailPluginApp.h"
#include "WindowHandles.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QtGlobal>
#include <dlfcn.h>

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

// Qt's network library is loaded for this plug-in alone when the host does not use it, and it
// hands the application object clean-up of its own (the host look-up manager goes when the
// application goes). Unloaded with the plug-in, that clean-up would call into unmapped code at
// the host's exit: the library stays mapped once loaded.
void KeepNetworkLibraryLoaded()
{
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&QHostInfo::abortHostLookup), &library) != 0 &&
        library.dli_fname != nullptr)
        dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

class PluginModule {
public:
    PluginModule()
    {
        // The images are compiled into this library; make sure they are registered first.
        RegisterImages();
        KeepNetworkLibraryLoaded();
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

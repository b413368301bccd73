#pragma once
// The plug-in's application object: one per loaded module. InitInstance runs at load,
// ExitInstance and the destructor at unload. At unload every compose window still open is
// destroyed once (the host hears request 1100 when the last goes) and the private temporary
// folder is removed.

class CEmailPluginApp {
public:
    CEmailPluginApp() = default;
    ~CEmailPluginApp();
    CEmailPluginApp(const CEmailPluginApp&) = delete;
    CEmailPluginApp& operator=(const CEmailPluginApp&) = delete;

    // Makes the shared button pictures; false when they cannot be made (the plug-in then
    // opens no window).
    bool InitInstance();
    int ExitInstance();

    // Destroys every registered window once; also run when Qt's application object goes
    // before the plug-in is unloaded, since no widget may outlive it.
    static void DestroyOpenWindows();
};

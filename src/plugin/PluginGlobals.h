#pragma once
// The plug-in's module globals, made at load and gone at unload.

#include <cstdint>
#include <memory>

class CImageList;
class HostCallback;

// The host's callback object; null until InitZUPEmail. Not owned.
extern HostCallback* gHostCallback;
// Numbers the voice files; InitZUPEmail resets it, each new compose window takes the next.
extern std::int32_t gVoiceFileCounter;
// The ten 16x16 button pictures of bitmap 147, made by CEmailPluginApp::InitInstance.
extern std::unique_ptr<CImageList> gSharedImageList;

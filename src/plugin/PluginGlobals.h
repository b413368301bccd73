#pragma once
// The plug-in's module globals, made at load and gone at unload.

#include <cstdint>
#include <memory>

class CImageList;
class HostCallback;
class SecretStore;

// The host's callback object; null until InitZUPEmail. Not owned.
extern HostCallback* gHostCallback;
// Numbers the voice files; InitZUPEmail resets it, each new compose window takes the next.
extern std::int32_t gVoiceFileCounter;
// The ten 16x16 button pictures of bitmap 147, made by CEmailPluginApp::InitInstance.
extern std::unique_ptr<CImageList> gSharedImageList;
// Passwords of the outgoing server: the keyring, and memory for this run. Made on first use
// (tests put in their own) and gone at unload.
extern std::unique_ptr<SecretStore> gSecretStore;
SecretStore& PasswordStore();

#include "PluginGlobals.h"

#include "CImageList.h"
#include "SecretStore.h"

HostCallback* gHostCallback = nullptr;
std::int32_t gVoiceFileCounter = 0;
// Made before and gone after the application object, which frees it at unload.
__attribute__((init_priority(1000))) std::unique_ptr<CImageList> gSharedImageList;
// Also made before and gone after the application object.
__attribute__((init_priority(1000))) std::unique_ptr<SecretStore> gSecretStore;

SecretStore& PasswordStore()
{
    if (gSecretStore == nullptr)
        gSecretStore = std::make_unique<SecretStore>(MakeKeychainBackend(QStringLiteral("ZUPEmail")));
    return *gSecretStore;
}

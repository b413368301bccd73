#include "PluginGlobals.h"

#include "CImageList.h"

HostCallback* gHostCallback = nullptr;
std::int32_t gVoiceFileCounter = 0;
// Made before and gone after the application object, which frees it at unload.
__attribute__((init_priority(1000))) std::unique_ptr<CImageList> gSharedImageList;

/*
 * Holds one handler atomically, so setting and calling may run on different threads; a call with
 * none installed returns 0.
 */
#include "ZUPMsgAPI.h"

#include <atomic>

namespace {
std::atomic<ZUPAPIHandler> g_handler{nullptr};
} // namespace

const char* gBaseRegistryKey = "";
const char* gBaseOwnerRegistryKey = "";

std::int32_t ZUPAPICall_Generic(std::int32_t request, std::int32_t a, std::int32_t b, std::int32_t c,
                                std::int32_t d)
{
    // Loaded once, so the null check and the call use the same handler.
    const ZUPAPIHandler handler = g_handler.load();
    return handler != nullptr ? handler(request, a, b, c, d) : 0;
}

void ZUPAPISetHandler(ZUPAPIHandler handler)
{
    g_handler.store(handler);
}

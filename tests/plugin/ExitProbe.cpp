// A host that ends without unloading the plug-in and without closing its window: Qt's
// application object goes first, the plug-in's static objects at exit. Prints each host
// request it receives.

#include "ZUPMsgAPI.h"
#include "zupemail.h"

#include <QApplication>
#include <cstdio>
#include <dlfcn.h>

namespace {
std::int32_t PrintRequest(std::int32_t request, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    std::printf("request %d\n", request);
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    ZUPAPISetHandler(PrintRequest);
    QApplication app(argc, argv);
    void* library = dlopen(ZUPEMAIL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return 3;
    const auto init = reinterpret_cast<InitZUPEmailFunction>(dlsym(library, "InitZUPEmail"));
    const auto open = reinterpret_cast<OpenSendMailDialogFunction>(dlsym(library, "OpenSendMailDialog"));
    init(nullptr);
    if (open("Me", "me@example.com", "a@example.com", "Left open", "", "", 1, 0, 0) == nullptr)
        return 4;
    QApplication::processEvents();
    return 0;
}

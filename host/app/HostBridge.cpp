/*
 * Joins the plug-in to the host. As the HostCallback it stores the server name and turns the
 * plug-in's calls into signals. Install also registers a static function as the message API
 * handler, and that function reaches the installed bridge through a file-level pointer. The
 * destructor unregisters only when this bridge is still the installed one.
 */
#include "HostBridge.h"

#include <zupemail/ZUPMsgAPI.h>

namespace {
// The message API takes a plain function; it reaches the one installed bridge through this.
HostBridge* g_installedBridge = nullptr;
} // namespace

HostBridge::HostBridge(QObject* parent) : QObject(parent) {}

HostBridge::~HostBridge()
{
    if (g_installedBridge == this) {
        ZUPAPISetHandler(nullptr);
        g_installedBridge = nullptr;
    }
}

void HostBridge::Install(const std::string& baseRegistryKey, const std::string& ownerRegistryKey)
{
    m_baseRegistryKey = baseRegistryKey;
    m_ownerRegistryKey = ownerRegistryKey;
    // The globals point into this object's own strings, so they stay valid while the bridge lives
    // and until Install is called again.
    gBaseRegistryKey = m_baseRegistryKey.c_str();
    gBaseOwnerRegistryKey = m_ownerRegistryKey.c_str();
    g_installedBridge = this;
    ZUPAPISetHandler(&HostBridge::HandleRequest);
}

std::int32_t HostBridge::HandleRequest(std::int32_t request, std::int32_t a, std::int32_t b, std::int32_t c,
                                       std::int32_t d)
{
    if (g_installedBridge == nullptr)
        return 0;
    if (request == ZUPAPI_EMAIL_WINDOWS_CLOSED) {
        emit g_installedBridge->allWindowsClosed();
    } else if (request == ZUPAPI_EMAIL_SEND_PROGRESS) {
        // A non-zero d ends the send. Otherwise a and b are counts in units of 2 to the power c:
        // a=3, b=10, c=10 gives 3072 of 10240. Keeping c below 32 holds the shift inside qint64,
        // and a zero or negative total is dropped.
        if (d != 0)
            emit g_installedBridge->sendEnded();
        else if (a >= 0 && b > 0 && c >= 0 && c < 32)
            emit g_installedBridge->sendProgress(qint64{a} << c, qint64{b} << c);
    }
    return 0;
}

const char* HostBridge::GetMailServer()
{
    return m_server.c_str();
}

void HostBridge::SetMailServer(const char* serverName)
{
    // A null name is stored as empty; the signal lets the window write it to the settings.
    m_server = serverName != nullptr ? serverName : "";
    emit serverStored(QString::fromStdString(m_server));
}

void HostBridge::ShowFindUser()
{
    emit findUserRequested();
}
void HostBridge::OnMailSent()
{
    emit mailSent();
}
void HostBridge::ShowSmtpHelp()
{
    emit smtpHelpRequested();
}

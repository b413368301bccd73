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
    gBaseRegistryKey = m_baseRegistryKey.c_str();
    gBaseOwnerRegistryKey = m_ownerRegistryKey.c_str();
    g_installedBridge = this;
    ZUPAPISetHandler(&HostBridge::HandleRequest);
}

std::int32_t HostBridge::HandleRequest(std::int32_t request, std::int32_t, std::int32_t, std::int32_t,
                                       std::int32_t)
{
    if (request == ZUPAPI_EMAIL_WINDOWS_CLOSED && g_installedBridge != nullptr)
        emit g_installedBridge->allWindowsClosed();
    return 0;
}

const char* HostBridge::GetMailServer()
{
    return m_server.c_str();
}

void HostBridge::SetMailServer(const char* serverName)
{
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

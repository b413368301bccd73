#include "AsyncResolver.h"

#include "CWnd.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <arpa/inet.h>
#include <map>
#include <memory>

namespace {
struct Pending {
    HWND window;
    UINT message;
    bool done = false;
    std::vector<QHostAddress> addresses;
};

// Requests by handle; a request leaves when its result is taken or it is cancelled, so a late
// answer to a cancelled request finds nothing and is dropped.
std::map<ResolveRequest, Pending>& Requests()
{
    static std::map<ResolveRequest, Pending> requests;
    return requests;
}

HostLookup& LookupSlot()
{
    static HostLookup lookup;
    return lookup;
}

// Takes Qt's look-up results. Qt keeps only a connection to this object's slot, made by name,
// which goes with the object when the plug-in unloads; a functor handed to Qt would leave code
// of the unloaded library for Qt to call (or destroy) later.
class QtLookupReceiver : public QObject {
    Q_OBJECT
public:
    ~QtLookupReceiver() override
    {
        // Qt's look-up machinery is gone with its application object.
        if (QCoreApplication::instance() != nullptr)
            for (const auto& [id, done] : m_pending)
                QHostInfo::abortHostLookup(id);
    }
    void Start(const std::string& name, HostLookupDone done)
    {
        const int id = QHostInfo::lookupHost(QString::fromStdString(name), this, SLOT(OnLookedUp(QHostInfo)));
        m_pending.emplace(id, std::move(done));
    }

private slots:
    void OnLookedUp(const QHostInfo& info)
    {
        const auto found = m_pending.find(info.lookupId());
        if (found == m_pending.end())
            return;
        const HostLookupDone done = std::move(found->second);
        m_pending.erase(found);
        // One copy of the list: two calls would give two lists, and a range over both.
        const QList<QHostAddress> addresses = info.addresses();
        switch (info.error()) {
        case QHostInfo::NoError:
            done({addresses.begin(), addresses.end()}, addresses.isEmpty() ? WSAHOST_NOT_FOUND : 0);
            break;
        case QHostInfo::HostNotFound:
            done({}, WSAHOST_NOT_FOUND);
            break;
        default:
            done({}, WSANO_RECOVERY);
            break;
        }
    }

private:
    std::map<int, HostLookupDone> m_pending;
};

void QtLookup(const std::string& name, HostLookupDone done)
{
    // Made with the first look-up, once Qt's application object exists; gone at unload.
    static std::unique_ptr<QtLookupReceiver> receiver;
    if (!receiver)
        receiver = std::make_unique<QtLookupReceiver>();
    receiver->Start(name, std::move(done));
}
} // namespace

ResolveRequest BWSAAsyncGetHostByName(HWND window, UINT message, const std::string& name)
{
    static ResolveRequest lastHandle = 0;
    if (name.empty() || !IsWindow(window))
        return 0;
    const ResolveRequest handle = ++lastHandle;
    Requests()[handle] = Pending{window, message, false, {}};
    auto done = [handle](std::vector<QHostAddress> addresses, int error) {
        const auto found = Requests().find(handle);
        if (found == Requests().end() || found->second.done)
            return;
        found->second.done = true;
        found->second.addresses = std::move(addresses);
        PostMessage(found->second.window, found->second.message, handle,
                    MAKELPARAM(0, static_cast<unsigned>(error)));
    };
    if (LookupSlot())
        LookupSlot()(name, std::move(done));
    else
        QtLookup(name, std::move(done));
    return handle;
}

void BWSACancelAsyncRequest(ResolveRequest request)
{
    Requests().erase(request);
}

std::vector<QHostAddress> BTakeResolvedAddresses(ResolveRequest request)
{
    const auto found = Requests().find(request);
    if (found == Requests().end())
        return {};
    std::vector<QHostAddress> addresses = std::move(found->second.addresses);
    Requests().erase(found);
    return addresses;
}

std::uint32_t Binet_addr(const std::string& text)
{
    int parts = 0;
    std::uint32_t address = 0;
    std::size_t at = 0;
    while (parts < 4) {
        std::size_t end = at;
        unsigned value = 0;
        while (end < text.size() && end - at < 4 && text[end] >= '0' && text[end] <= '9')
            value = value * 10 + static_cast<unsigned>(text[end++] - '0');
        if (end == at || end - at > 3 || value > 255)
            return 0xFFFFFFFF;
        address = (address << 8) | value;
        ++parts;
        if (parts < 4) {
            if (end >= text.size() || text[end] != '.')
                return 0xFFFFFFFF;
            ++end;
        } else if (end != text.size()) {
            return 0xFFFFFFFF;
        }
        at = end;
    }
    return htonl(address);
}

void SetHostLookup(HostLookup lookup)
{
    LookupSlot() = std::move(lookup);
}

#include "AsyncResolver.moc"

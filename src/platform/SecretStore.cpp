/*
 * Keeps passwords in a map for the run and mirrors them into the backend. Find serves memory
 * before the backend, while Keep and Forget change memory at once and the keyring later. Each
 * backend answer reaches the store only through a weak copy of m_alive, so answers after
 * destruction are dropped. Each answer also updates reachability through Note.
 */
#include "SecretStore.h"

#include <QTimer>
#include <algorithm>

// m_alive is the only strong owner; the callbacks hold weak copies whose lock() fails once the
// store is destroyed.
SecretStore::SecretStore(std::unique_ptr<SecretBackend> backend)
    : m_backend(std::move(backend)), m_alive(std::make_shared<SecretStore*>(this))
{
}

QString SecretStore::Key(std::string_view server, std::string_view userName)
{
    // Example: " Mail.Host:993" and "bob" give "mail.host/bob"; "[::1]:143" drops ":143" but keeps
    // the brackets; "::1" keeps its text, since it has more than one colon and no bracket; "host:"
    // loses the trailing colon.
    std::string host = QString::fromUtf8(server).trimmed().toStdString();
    // "host:port" and "[v6]:port" name the same account as the bare host.
    if (const auto colon = host.rfind(':'); colon != std::string::npos &&
                                            (host.find(':') == colon || host.starts_with('[')) &&
                                            std::all_of(host.begin() + colon + 1, host.end(), ::isdigit))
        host.erase(colon);
    return QString::fromStdString(host).toLower() + u'/' + QString::fromUtf8(userName);
}

void SecretStore::Note(SecretStatus status)
{
    // A keyring that fails (no bus: QtKeychain says only "could not connect") is of no use for
    // this run either: passwords stay in memory.
    m_keyringReachable = status == SecretStatus::Done || status == SecretStatus::NotFound;
}

void SecretStore::Find(const QString& key, QObject* context, FindDone done)
{
    const QPointer<QObject> guard(context);
    if (const auto known = m_memory.find(key); known != m_memory.end()) {
        // Even a memory hit answers from the event loop, as the backend does, and Qt drops the
        // call if context is destroyed first.
        QTimer::singleShot(0, context, [done = std::move(done), found = known->second] { done(found); });
        return;
    }
    const std::weak_ptr<SecretStore*> alive = m_alive;
    m_backend->Read(key,
                    [alive, guard, key, done = std::move(done)](SecretStatus status, std::string secret) {
                        std::optional<Found> found;
                        if (status == SecretStatus::Done)
                            found = Found{std::move(secret), true};
                        if (const auto store = alive.lock()) {
                            (*store)->Note(status);
                            if (found)
                                (*store)->m_memory[key] = *found;
                        }
                        if (guard)
                            done(std::move(found));
                    });
}

void SecretStore::Keep(const QString& key, const std::string& password, bool remember)
{
    // remembered reflects reachability now; a later failed write clears it in the callback below.
    m_memory[key] = Found{password, remember && m_keyringReachable};
    const std::weak_ptr<SecretStore*> alive = m_alive;
    const auto noted = [alive, key](SecretStatus status) {
        const auto store = alive.lock();
        if (!store)
            return;
        (*store)->Note(status);
        // Not written after all: the password stays for this run only.
        if (status != SecretStatus::Done && status != SecretStatus::NotFound)
            if (const auto known = (*store)->m_memory.find(key); known != (*store)->m_memory.end())
                known->second.remembered = false;
    };
    if (remember)
        m_backend->Write(key, password, noted);
    else
        m_backend->Remove(key, [alive](SecretStatus status) {
            if (const auto store = alive.lock())
                (*store)->Note(status);
        });
}

void SecretStore::Forget(const QString& key)
{
    m_memory.erase(key);
    const std::weak_ptr<SecretStore*> alive = m_alive;
    m_backend->Remove(key, [alive](SecretStatus status) {
        if (const auto store = alive.lock())
            (*store)->Note(status);
    });
}

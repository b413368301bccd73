/*
 * Every backend call counts itself on the shared keyring and answers through a zero-delay timer,
 * so the answer comes from the event loop after the call returns and reads the keyring as it is
 * then. Reads can instead be parked until ReleaseReads.
 */
#include "FakeSecretBackend.h"

#include <QTimer>

namespace zuptest {

void FakeKeyring::ReleaseReads()
{
    holdReads = false;
    // The held list is emptied before scheduling, so reads made after the release are not mixed
    // into this batch.
    for (auto& answer : std::exchange(heldReads, {}))
        QTimer::singleShot(0, std::move(answer));
}

void FakeSecretBackend::Read(const QString& key, ReadDone done)
{
    ++m_keyring->reads;
    // The keyring is captured as a shared pointer, so a held or scheduled answer stays valid after
    // the backend is destroyed.
    auto answer = [keyring = m_keyring, key, done = std::move(done)] {
        if (!keyring->reachable) {
            done(SecretStatus::NoKeyring, {});
            return;
        }
        const auto found = keyring->secrets.find(key);
        if (found == keyring->secrets.end())
            done(SecretStatus::NotFound, {});
        else
            done(SecretStatus::Done, found->second);
    };
    if (m_keyring->holdReads)
        m_keyring->heldReads.push_back(std::move(answer));
    else
        QTimer::singleShot(0, std::move(answer));
}

void FakeSecretBackend::Write(const QString& key, const std::string& secret, Done done)
{
    ++m_keyring->writes;
    QTimer::singleShot(0, [keyring = m_keyring, key, secret, done = std::move(done)] {
        if (!keyring->reachable) {
            done(SecretStatus::NoKeyring);
            return;
        }
        keyring->secrets[key] = secret;
        done(SecretStatus::Done);
    });
}

void FakeSecretBackend::Remove(const QString& key, Done done)
{
    ++m_keyring->removals;
    QTimer::singleShot(0, [keyring = m_keyring, key, done = std::move(done)] {
        if (!keyring->reachable)
            done(SecretStatus::NoKeyring);
        else
            done(keyring->secrets.erase(key) != 0 ? SecretStatus::Done : SecretStatus::NotFound);
    });
}

std::unique_ptr<SecretStore> MakeFakeStore(const std::shared_ptr<FakeKeyring>& keyring)
{
    return std::make_unique<SecretStore>(std::make_unique<FakeSecretBackend>(keyring));
}

} // namespace zuptest

#pragma once
// A keyring the test controls: secrets in a map the test can look into, every answer given
// later from the event loop as the real keyring's are, or no keyring at all.

#include "SecretStore.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zuptest {

struct FakeKeyring {
    std::map<QString, std::string> secrets;
    // False: every call answers NoKeyring, as without a secret service.
    bool reachable = true;
    // True: reads wait for ReleaseReads(), as a keyring that is slow to unlock.
    bool holdReads = false;
    std::vector<std::function<void()>> heldReads;
    void ReleaseReads();
    int reads = 0;
    int writes = 0;
    int removals = 0;
};

class FakeSecretBackend : public SecretBackend {
public:
    explicit FakeSecretBackend(std::shared_ptr<FakeKeyring> keyring) : m_keyring(std::move(keyring)) {}

    void Read(const QString& key, ReadDone done) override;
    void Write(const QString& key, const std::string& secret, Done done) override;
    void Remove(const QString& key, Done done) override;

private:
    const std::shared_ptr<FakeKeyring> m_keyring;
};

// A store on a fresh fake keyring; the keyring stays with the caller for looking into.
std::unique_ptr<SecretStore> MakeFakeStore(const std::shared_ptr<FakeKeyring>& keyring);

} // namespace zuptest

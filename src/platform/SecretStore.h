#pragma once
// Passwords, kept in the desktop keyring through a backend and, for the rest of the process run,
// in memory. A password the user chose not to remember, or one entered while no keyring is
// reachable, lives only in memory. Nothing here writes a secret to settings, logs or output.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class SecretStatus {
    Done,
    NotFound,
    // No keyring to talk to (no session bus, no secret service).
    NoKeyring,
    Failed,
};

// Where secrets are kept beyond the run. Every call answers exactly once, later, from the event
// loop, never from inside the call.
class SecretBackend {
public:
    using ReadDone = std::function<void(SecretStatus, std::string)>;
    using Done = std::function<void(SecretStatus)>;

    virtual ~SecretBackend() = default;
    virtual void Read(const QString& key, ReadDone done) = 0;
    virtual void Write(const QString& key, const std::string& secret, Done done) = 0;
    virtual void Remove(const QString& key, Done done) = 0;
};

class SecretStore {
public:
    struct Found {
        std::string password;
        // It came from (or was written to) the keyring, rather than being kept for this run only.
        bool remembered = false;
    };
    using FindDone = std::function<void(std::optional<Found>)>;

    explicit SecretStore(std::unique_ptr<SecretBackend> backend);

    // The key of a server's password: the host name (without port, in lower case) and the user.
    static QString Key(std::string_view server, std::string_view userName);

    // Memory first, then the keyring. done gets nothing when neither holds the password: the
    // caller asks the user. It runs later from the event loop, and not at all once context is gone.
    void Find(const QString& key, QObject* context, FindDone done);
    // Keeps the password for this run; with remember also in the keyring, else removes it from
    // there. A keyring that cannot be reached leaves the password in memory.
    void Keep(const QString& key, const std::string& password, bool remember);
    // Drops the password from memory and from the keyring.
    void Forget(const QString& key);

    // False once the keyring answered that it cannot be reached or failed.
    bool KeyringReachable() const { return m_keyringReachable; }

private:
    void Note(SecretStatus status);

    const std::unique_ptr<SecretBackend> m_backend;
    std::map<QString, Found> m_memory;
    bool m_keyringReachable = true;
    // Ends the backend's answers that arrive after the store is gone.
    const std::shared_ptr<SecretStore*> m_alive;
};

// The keyring through QtKeychain, its plain-text fallback off.
std::unique_ptr<SecretBackend> MakeKeychainBackend(const QString& service);

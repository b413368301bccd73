// The desktop keyring (Secret Service, KWallet) through QtKeychain. Its plain-text fallback
// stays off: with no keyring the answer is NoKeyring and the password lives in memory only.

#include "SecretStore.h"

#include <qt6keychain/keychain.h>

namespace {
SecretStatus StatusOf(const QKeychain::Job& job)
{
    // Any error value not listed here also comes out as Failed.
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStatus::Done;
    case QKeychain::EntryNotFound:
        return SecretStatus::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStatus::NoKeyring;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError:
        break;
    }
    return SecretStatus::Failed;
}

class KeychainBackend : public SecretBackend {
public:
    explicit KeychainBackend(QString service) : m_service(std::move(service)) {}

    void Read(const QString& key, ReadDone done) override
    {
        auto* job = Prepare(new QKeychain::ReadPasswordJob(m_service), key);
        // The job deletes itself once finished (setAutoDelete in Prepare), so the captured pointer
        // is used only inside the finished handler, which runs when the job reports its result.
        QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)] {
            // The text is passed on only after a successful read; on any error the callback gets
            // an empty string beside the status.
            done(StatusOf(*job),
                 job->error() == QKeychain::NoError ? job->textData().toStdString() : std::string());
        });
        job->start();
    }

    void Write(const QString& key, const std::string& secret, Done done) override
    {
        auto* job = Prepare(new QKeychain::WritePasswordJob(m_service), key);
        // fromStdString reads the secret as UTF-8.
        job->setTextData(QString::fromStdString(secret));
        QObject::connect(job, &QKeychain::Job::finished,
                         [job, done = std::move(done)] { done(StatusOf(*job)); });
        job->start();
    }

    void Remove(const QString& key, Done done) override
    {
        auto* job = Prepare(new QKeychain::DeletePasswordJob(m_service), key);
        QObject::connect(job, &QKeychain::Job::finished,
                         [job, done = std::move(done)] { done(StatusOf(*job)); });
        job->start();
    }

private:
    // Common setup for the three job kinds: each job is keyed under this backend's service and
    // frees itself once done.
    template <typename JobType> JobType* Prepare(JobType* job, const QString& key)
    {
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        job->setKey(key);
        return job;
    }

    // The service name every key is stored under; each job gets it when it is constructed.
    const QString m_service;
};
} // namespace

std::unique_ptr<SecretBackend> MakeKeychainBackend(const QString& service)
{
    // One backend per service name, owned by the caller.
    return std::make_unique<KeychainBackend>(service);
}

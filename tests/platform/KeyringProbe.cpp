// One keyring operation through the real QtKeychain backend, in a process of its own so that
// nothing is remembered in memory between steps. "write KEY" takes the secret from standard
// input; "read KEY" and "remove KEY" print what the store found.

#include "SecretStore.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const std::string action = argv[1];
    const QString key = QString::fromLocal8Bit(argv[2]);
    SecretStore store(MakeKeychainBackend(QStringLiteral("ZUPEmail-test")));
    QObject context;
    const auto finish = [&](const std::string& line) {
        std::printf("%s\n", line.c_str());
        app.quit();
    };
    if (action == "read") {
        store.Find(key, &context, [&](std::optional<SecretStore::Found> found) {
            if (found)
                finish("found " + found->password + (found->remembered ? " remembered" : ""));
            else
                finish(store.KeyringReachable() ? "not found" : "no keyring");
        });
    } else if (action == "write" || action == "remove") {
        // Straight to the backend, to see its own answer.
        const auto backend = MakeKeychainBackend(QStringLiteral("ZUPEmail-test"));
        const auto told = [&](SecretStatus status) {
            finish(status == SecretStatus::Done        ? "done"
                   : status == SecretStatus::NoKeyring ? "no keyring"
                   : status == SecretStatus::NotFound  ? "not found"
                                                       : "failed");
        };
        if (action == "write") {
            std::string secret;
            std::getline(std::cin, secret);
            backend->Write(key, secret, told);
        } else {
            backend->Remove(key, told);
        }
        return app.exec();
    } else {
        return 2;
    }
    return app.exec();
}

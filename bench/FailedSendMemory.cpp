// Resident memory of a compose window whose Send fails again and again with one large attachment:
// every failed attempt must give its message text back, so memory stays near one attempt's worth.
//   failed_send_memory [PLUGIN] [MIB] [ATTEMPTS]
// The plug-in is loaded as a host loads it; a server on loopback refuses every HELO.

#include "zupemail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>

namespace {

class BenchHost : public HostCallback {
public:
    std::string server;
    const char* GetMailServer() override { return server.c_str(); }
    void SetMailServer(const char*) override {}
    void ShowFindUser() override {}
    void OnMailSent() override {}
    void ShowSmtpHelp() override {}
};

// A /proc/self/status value in MiB: "VmRSS:" now, "VmHWM:" the peak so far.
long StatusMiB(const std::string& key)
{
    // The file gives these values in kB, so dividing by 1024 yields MiB: "VmRSS:   204800 kB"
    // gives 200. rfind at position 0 is a prefix test, and strtol skips the spaces after the key.
    // A key that is not found gives -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10) / 1024;
    return -1;
}

QPushButton* SendButton()
{
    // Finds the compose window by its title and the button by its text; if either string differs,
    // main exits with 1.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == "ZUP Email")
            for (QPushButton* button : window->findChildren<QPushButton*>())
                if (button->text() == "Send")
                    return button;
    return nullptr;
}

bool WaitFor(QPushButton* button, bool enabled)
{
    QElapsedTimer clock;
    clock.start();
    // Polls for up to 120000 ms, handling events in slices of at most 20 ms so the socket traffic
    // and the plug-in's work go on; the result says whether the wanted state came before the
    // limit.
    while (button->isEnabled() != enabled && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return button->isEnabled() == enabled;
}

} // namespace

int main(int argc, char** argv)
{
    // Boxes and the server dialog answer themselves.
    setenv("ZUP_EMAIL_BATCH", "1", 1);
    // Overwrite 0 keeps a platform the caller already chose; the batch variable is always set to
    // 1.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // An empty first argument falls back to the built-in library path, so a size and a count can
    // follow with the default plug-in; the defaults are 100 MiB and four attempts.
    const char* plugin = argc > 1 && argv[1][0] != '\0' ? argv[1] : ZUPEMAIL_LIBRARY;
    const long mib = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100;
    const int attempts = argc > 3 ? std::atoi(argv[3]) : 4;

    QTcpServer server;
    // Port 0 lets the system pick a free port, read back with serverPort() for the host's server
    // string.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client] {
                client->readAll();
                client->write("550 5.7.1 HELO refused\r\n");
            });
            // Each client gets a 220 greeting, and anything it sends afterwards is answered with a
            // permanent 550 refusal, so every attempt fails at its first command.
            client->write("220 bench ESMTP\r\n");
        }
    });

    QTemporaryDir folder;
    const std::string path = folder.filePath("large.bin").toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (long i = 0; i < mib; ++i) {
            for (std::size_t j = 0; j < block.size(); ++j)
                block[j] = static_cast<char>((j * 131 + static_cast<std::size_t>(i)) >> 3);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than at a
    // later call; RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", plugin, dlerror());
        return 1;
    }
    const auto init = reinterpret_cast<InitZUPEmailFunction>(dlsym(library, "InitZUPEmail"));
    const auto open = reinterpret_cast<OpenSendMailDialogFunction>(dlsym(library, "OpenSendMailDialog"));
    const auto close = reinterpret_cast<CloseZUPEmailFunction>(dlsym(library, "CloseZUPEmail"));
    if (init == nullptr || open == nullptr || close == nullptr) {
        std::fprintf(stderr, "%s is not the e-mail plug-in\n", plugin);
        return 1;
    }
    BenchHost host;
    host.server = "127.0.0.1:" + std::to_string(server.serverPort());
    init(&host);
    if (open("Me", "me@example.org", "you@example.org", "Large", "text", path.c_str(), 1, 0, 0) == nullptr)
        return 1;
    QApplication::processEvents();
    QPushButton* send = SendButton();
    if (send == nullptr)
        return 1;
    std::printf("attachment %ld MiB, resident before the first Send: %ld MiB\n", mib, StatusMiB("VmRSS:"));
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // The button being enabled again is what marks the attempt as over.
        send->click();
        if (!WaitFor(send, true)) {
            std::fprintf(stderr, "attempt %d did not end\n", attempt);
            return 1;
        }
        std::printf("after failed attempt %d: resident %ld MiB, peak so far %ld MiB\n", attempt,
                    StatusMiB("VmRSS:"), StatusMiB("VmHWM:"));
        std::fflush(stdout);
    }
    // Events that close() leaves queued are handled while the library's code is still mapped,
    // before dlclose.
    close();
    QApplication::processEvents();
    dlclose(library);
    return 0;
}

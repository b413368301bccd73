#pragma once
// Runs the user's token command (through /bin/sh) without blocking: its first output line is an
// OAuth 2 access token. What it prints on standard error passes through to ours; its output is
// never kept beyond the token.

#include <QProcess>
#include <functional>
#include <memory>
#include <string>

class TokenCommand {
public:
    // token: empty on failure, and then failure says why (never the command's output).
    using Done = std::function<void(std::string token, std::string failure)>;

    TokenCommand() = default;
    // A command still running is killed.
    ~TokenCommand() { Stop(); }
    TokenCommand(const TokenCommand&) = delete;
    TokenCommand& operator=(const TokenCommand&) = delete;

    // done is called once, later, from the event loop; not after Stop.
    void Start(const std::string& command, Done done);
    void Stop();
    bool IsRunning() const { return m_process != nullptr; }

private:
    void OnFinished();

    std::unique_ptr<QProcess> m_process;
    Done m_done;
};

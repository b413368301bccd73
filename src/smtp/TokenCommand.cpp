/*
 * Runs a shell command through QProcess without blocking, then turns its output into a single
 * token and calls the stored callback at most once. The token is the first output line, with any
 * '\r' removed. Start stops any earlier run first. Stop and OnFinished each release the process
 * and disconnect it before deleting it later, so whichever comes second finds no process and
 * returns.
 */
#include "TokenCommand.h"

#include <algorithm>

namespace {
// A token is a line; more output than this is not a token command's.
constexpr qint64 kMaxOutput = 64 * 1024;
} // namespace

void TokenCommand::Start(const std::string& command, Done done)
{
    Stop();
    m_done = std::move(done);
    m_process = std::make_unique<QProcess>();
    QProcess* const process = m_process.get();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The process is the connection's context, so these lambdas cannot fire once it is deleted.
    QObject::connect(process, &QProcess::finished, process, [this] { OnFinished(); });
    QObject::connect(process, &QProcess::errorOccurred, process, [this](QProcess::ProcessError error) {
        // A failed start emits no finished signal, so the run ends here; any other error is left
        // to finished.
        if (error == QProcess::FailedToStart)
            OnFinished();
    });
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(command)});
    // With standard input closed at once, a command that reads it sees end of input instead of
    // waiting.
    process->closeWriteChannel();
}

void TokenCommand::Stop()
{
    if (!m_process)
        return;
    QProcess* const process = m_process.release();
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    process->kill();
    process->deleteLater();
    m_done = {};
}

void TokenCommand::OnFinished()
{
    if (!m_process)
        return;
    QProcess* const process = m_process.release();
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    const bool ran = process->error() != QProcess::FailedToStart &&
                     process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    const int exitCode = process->exitCode();
    std::string output = process->read(kMaxOutput).toStdString();
    // Within its own signal: deleted once control is back in the event loop.
    process->deleteLater();
    std::string token = output.substr(0, output.find('\n'));
    // The rest of the output is zeroed once the token has been copied out.
    std::fill(output.begin(), output.end(), '\0');
    // Cutting at '\n' keeps a CRLF line's '\r': "abc\r\n" becomes "abc\r", then "abc".
    if (token.ends_with('\r'))
        token.pop_back();
    // Moved out and cleared before the call, so a callback that calls Start again does not
    // overwrite the callback being run.
    const Done done = std::move(m_done);
    m_done = {};
    if (!ran)
        done({},
             "The token command failed (exit status " + std::to_string(exitCode) + "); nothing was sent.");
    else if (token.empty())
        done({}, "The token command printed no token.");
    else
        done(std::move(token), {});
}

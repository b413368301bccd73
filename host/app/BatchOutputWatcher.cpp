/*
 * Start swaps standard error for a pipe's write end and starts a thread that runs Drain on the
 * read end. Drain copies each chunk to the saved standard error and hands every complete line to
 * HandleLine, which turns box lines into a messageBox signal queued to the watcher's own thread.
 * The destructor restores the descriptor, which ends the thread.
 */
#include "BatchOutputWatcher.h"

#include <QMetaObject>
#include <cstdio>
#include <unistd.h>

namespace {
const QByteArray BoxPrefix = "ZUPEmail: ";

void WriteAll(int fd, const char* data, ssize_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(length));
        if (written <= 0)
            return;
        data += written;
        length -= written;
    }
}
} // namespace

BatchOutputWatcher::BatchOutputWatcher(QObject* parent) : QObject(parent) {}

bool BatchOutputWatcher::Start()
{
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    // Flushing first sends text stdio still buffers to the real standard error, not into the pipe.
    std::fflush(stderr);
    m_savedStderr = ::dup(STDERR_FILENO);
    if (m_savedStderr < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    ::close(ends[1]);
    m_readEnd = ends[0];
    m_reader = std::thread(&BatchOutputWatcher::Drain, this, m_readEnd, m_savedStderr);
    return true;
}

BatchOutputWatcher::~BatchOutputWatcher()
{
    if (m_savedStderr < 0)
        return;
    // Putting the real standard error back closes the pipe's last write end: the reader ends.
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    if (m_reader.joinable())
        m_reader.join();
    ::close(m_readEnd);
    ::close(m_savedStderr);
}

void BatchOutputWatcher::Drain(int readEnd, int forwardTo)
{
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        // Forwarding comes before parsing, so output keeps its order; a partial line waits in
        // pending until its newline arrives.
        WriteAll(forwardTo, buffer, count);
        pending.append(buffer, count);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            HandleLine(pending.left(end));
            pending.remove(0, end + 1);
        }
    }
}

void BatchOutputWatcher::HandleLine(const QByteArray& line)
{
    if (!line.startsWith(BoxPrefix))
        return;
    const QString rest = QString::fromUtf8(line.mid(BoxPrefix.size()));
    // The split is at the first ": ", so later separators stay in the text: "ZUPEmail: Error:
    // Host: down" gives caption "Error" and text "Host: down"; with no separator the caption is
    // empty.
    const qsizetype separator = rest.indexOf(QStringLiteral(": "));
    const QString caption = separator >= 0 ? rest.left(separator) : QString();
    const QString text = separator >= 0 ? rest.mid(separator + 2) : rest;
    // HandleLine runs on the reader thread; the queued call makes the signal come from the thread
    // this object lives in.
    QMetaObject::invokeMethod(
        this, [this, caption, text] { emit messageBox(caption, text); }, Qt::QueuedConnection);
}

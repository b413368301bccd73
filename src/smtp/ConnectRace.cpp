/*
 * Races TCP connects to a server's addresses and hands over the first socket that connects. Begin
 * starts the first attempt. Each StartNext launches one socket with its own deadline timer and
 * restarts the stagger timer, whose timeout starts the next attempt. A socket error or deadline
 * goes to OnFailed, which drops that attempt and starts the next at once; a connect goes to
 * OnConnected, which ends the race. m_over makes the end happen once, through m_won or m_lost.
 */
#include "ConnectRace.h"

#include <QTcpSocket>
#include <algorithm>

ConnectRace::ConnectRace(std::vector<QHostAddress> addresses, std::chrono::milliseconds attemptTimeout,
                         Make make, Start start, Won won, Lost lost)
    : m_candidates(Interleave(addresses)), m_attemptTimeout(attemptTimeout), m_make(std::move(make)),
      m_start(std::move(start)), m_won(std::move(won)), m_lost(std::move(lost))
{
    m_stagger.setSingleShot(true);
    // Single-shot and restarted by each StartNext, so attempts start at most one per stagger
    // unless a failure starts one sooner.
    QObject::connect(&m_stagger, &QTimer::timeout, &m_stagger, [this] { StartNext(); });
}

ConnectRace::~ConnectRace()
{
    // Aborts any sockets still racing when the race is destroyed before it has ended.
    for (Attempt& attempt : m_attempts)
        Drop(attempt);
}

std::vector<QHostAddress> ConnectRace::Interleave(const std::vector<QHostAddress>& addresses)
{
    std::vector<QHostAddress> v6;
    std::vector<QHostAddress> v4;
    for (const QHostAddress& address : addresses)
        (address.protocol() == QAbstractSocket::IPv6Protocol ? v6 : v4).push_back(address);
    std::vector<QHostAddress> ordered;
    for (std::size_t i = 0; i < std::max(v6.size(), v4.size()); ++i) {
        if (i < v6.size())
            ordered.push_back(v6[i]);
        if (i < v4.size())
            ordered.push_back(v4[i]);
    }
    return ordered;
}

void ConnectRace::Begin()
{
    StartNext();
}

void ConnectRace::StartNext()
{
    if (m_over)
        return;
    if (m_next >= m_candidates.size()) {
        // Nothing left to start: lost once no attempt is still running.
        if (m_attempts.empty()) {
            m_over = true;
            m_lost();
        }
        return;
    }
    // m_next only grows, so each candidate is started at most once.
    const QHostAddress address = m_candidates[m_next++];
    Attempt attempt{m_make(), std::make_unique<QTimer>()};
    QTcpSocket* const socket = attempt.socket.get();
    QObject::connect(socket, &QTcpSocket::connected, socket, [this, socket] { OnConnected(socket); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket] { OnFailed(socket); });
    attempt.deadline->setSingleShot(true);
    QObject::connect(attempt.deadline.get(), &QTimer::timeout, attempt.deadline.get(),
                     [this, socket] { OnFailed(socket); });
    attempt.deadline->start(m_attemptTimeout);
    // The attempt is stored before m_start runs, so a signal raised from within m_start finds it
    // in m_attempts.
    m_attempts.push_back(std::move(attempt));
    m_attempted.push_back(address);
    m_start(*socket, address);
    m_stagger.start(kStagger);
}

void ConnectRace::OnConnected(QTcpSocket* socket)
{
    // A socket already dropped, or any signal after the race has ended, is ignored.
    const auto winner =
        std::ranges::find_if(m_attempts, [socket](const Attempt& a) { return a.socket.get() == socket; });
    if (m_over || winner == m_attempts.end())
        return;
    m_over = true;
    m_stagger.stop();
    std::unique_ptr<QTcpSocket> won = std::move(winner->socket);
    // The winner's signals still lead into this race; cutting them keeps a later error from
    // reaching OnFailed.
    QObject::disconnect(won.get(), nullptr, nullptr, nullptr);
    for (Attempt& attempt : m_attempts)
        Drop(attempt);
    m_attempts.clear();
    // Called last, because the callback may destroy the race.
    m_won(std::move(won));
}

void ConnectRace::OnFailed(QTcpSocket* socket)
{
    const auto failed =
        std::ranges::find_if(m_attempts, [socket](const Attempt& a) { return a.socket.get() == socket; });
    if (m_over || failed == m_attempts.end())
        return;
    Drop(*failed);
    // erase moves only the owning pointers, so the sockets that the other attempts' lambdas
    // capture stay where they are.
    m_attempts.erase(failed);
    // A failure need not wait out the stagger.
    StartNext();
}

void ConnectRace::Drop(Attempt& attempt)
{
    if (attempt.deadline) {
        attempt.deadline->stop();
        QObject::disconnect(attempt.deadline.get(), nullptr, nullptr, nullptr);
        // deleteLater rather than delete, because Drop can run inside the timer's or the socket's
        // own signal.
        attempt.deadline.release()->deleteLater();
    }
    if (attempt.socket) {
        QObject::disconnect(attempt.socket.get(), nullptr, nullptr, nullptr);
        attempt.socket->abort();
        attempt.socket.release()->deleteLater();
    }
}

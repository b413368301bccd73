#pragma once
// Connects to whichever of a server's addresses answers first (RFC 8305, "Happy Eyeballs"): the
// addresses are tried IPv6 and IPv4 in turn, each attempt started 250 ms after the one before
// unless that one has failed already, each with its own time-out. The first connected socket
// wins; the others are dropped.

#include <QHostAddress>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

class ConnectRace {
public:
    // A fresh socket for one attempt.
    using Make = std::function<std::unique_ptr<QTcpSocket>()>;
    // Sets the socket up and starts its connect to the address.
    using Start = std::function<void(QTcpSocket& socket, const QHostAddress& address)>;
    // The connected socket, handed over with every connection of the race taken off it. Called
    // last: the race may be destroyed from it.
    using Won = std::function<void(std::unique_ptr<QTcpSocket> socket)>;
    // Every address failed.
    using Lost = std::function<void()>;

    static constexpr std::chrono::milliseconds kStagger{250};

    ConnectRace(std::vector<QHostAddress> addresses, std::chrono::milliseconds attemptTimeout, Make make,
                Start start, Won won, Lost lost);
    ~ConnectRace();
    ConnectRace(const ConnectRace&) = delete;
    ConnectRace& operator=(const ConnectRace&) = delete;

    void Begin();
    // The addresses tried so far, in the order started.
    const std::vector<QHostAddress>& Attempted() const { return m_attempted; }

    // IPv6 first, then the families in turn, each family keeping its own order.
    static std::vector<QHostAddress> Interleave(const std::vector<QHostAddress>& addresses);

private:
    struct Attempt {
        std::unique_ptr<QTcpSocket> socket;
        std::unique_ptr<QTimer> deadline;
    };
    void StartNext();
    void OnConnected(QTcpSocket* socket);
    void OnFailed(QTcpSocket* socket);
    // Drops the attempt safely even from within its own signal.
    static void Drop(Attempt& attempt);

    std::vector<QHostAddress> m_candidates;
    std::size_t m_next = 0;
    std::chrono::milliseconds m_attemptTimeout;
    Make m_make;
    Start m_start;
    Won m_won;
    Lost m_lost;
    std::vector<Attempt> m_attempts;
    std::vector<QHostAddress> m_attempted;
    QTimer m_stagger;
    bool m_over = false;
};

#pragma once
// In batch mode the plug-in writes each message box as one line "ZUPEmail: <caption>: <text>"
// on standard error. The watcher puts a pipe in front of standard error, passes every byte on
// unchanged, and reports the box lines to the UI thread. A thread of its own drains the pipe, so
// a writer on the UI thread can never block on a full pipe.

#include <QObject>
#include <QString>
#include <thread>

class BatchOutputWatcher : public QObject {
    Q_OBJECT
public:
    explicit BatchOutputWatcher(QObject* parent = nullptr);
    ~BatchOutputWatcher() override;

    bool Start();

signals:
    void messageBox(const QString& caption, const QString& text);

private:
    void Drain(int readEnd, int forwardTo);
    void HandleLine(const QByteArray& line);

    int m_savedStderr = -1;
    int m_readEnd = -1;
    std::thread m_reader;
};

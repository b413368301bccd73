/*
 * Gives tests a throwaway SMTP server: the constructor runs the Python sink script with a private
 * temporary folder and the given options, and reads the listening port from the script's first
 * output line. The destructor stops that process. Message() and Envelope() read the n-th message's
 * .eml and .json files back from that same folder.
 */
#include "SmtpSink.h"

#include <QFile>

namespace zuptest {

SmtpSink::SmtpSink(const QStringList& options)
{
    m_process.start("/usr/bin/python3", QStringList{ZUP_SMTP_SINK_SCRIPT, m_folder.path()} + options);
    // A failed start, or no output within 20 s, leaves m_port at 0; output that is not a number
    // also gives 0, through toInt.
    if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(20000))
        m_port = m_process.readLine().trimmed().toInt();
}

SmtpSink::~SmtpSink()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

namespace {
std::string ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}
} // namespace

std::string SmtpSink::Message(int n) const
{
    return ReadAll(m_folder.filePath(QString::number(n) + ".eml"));
}

std::string SmtpSink::Envelope(int n) const
{
    return ReadAll(m_folder.filePath(QString::number(n) + ".json"));
}

} // namespace zuptest

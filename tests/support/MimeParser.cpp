#include "MimeParser.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

namespace zuptest {

QJsonObject ParseMessage(const std::string& rawMessage)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(rawMessage.data(), static_cast<qint64>(rawMessage.size()));
    file.flush();
    QProcess python;
    python.start("/usr/bin/python3", {ZUP_PARSE_MESSAGE_SCRIPT, file.fileName()});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

std::string RemoveDotStuffing(const std::string& wireText)
{
    std::string text;
    text.reserve(wireText.size());
    bool lineStart = true;
    for (std::size_t i = 0; i < wireText.size(); ++i) {
        const char c = wireText[i];
        if (!(lineStart && c == '.' && i + 1 < wireText.size() && wireText[i + 1] == '.'))
            text += c;
        lineStart = c == '\n';
    }
    return text;
}

} // namespace zuptest

/*
 * Helpers that check message text: one hands the raw bytes to a Python script through a temporary
 * file and reads its JSON output, the others scan the text byte by byte.
 */
#include "MimeParser.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <algorithm>

namespace zuptest {

QJsonObject ParseMessage(const std::string& rawMessage)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    file.write(rawMessage.data(), static_cast<qint64>(rawMessage.size()));
    // Flushed so the script, which opens the file by name, sees every byte.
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
        // A dot at line start is dropped only when another dot follows: "..x" becomes ".x", while
        // a line of a single "." stays.
        if (!(lineStart && c == '.' && i + 1 < wireText.size() && wireText[i + 1] == '.'))
            text += c;
        lineStart = c == '\n';
    }
    return text;
}

std::size_t LongestLine(const std::string& text)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // A CR before the LF is not counted, so "ab\r\n" gives 2; a trailing newline ends the loop
        // without counting an extra empty line.
        const std::size_t length = end - start - (end > start && text[end - 1] == '\r' ? 1 : 0);
        longest = std::max(longest, length);
        start = end + 1;
    }
    return longest;
}

bool IsSevenBitText(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0 || byte >= 0x80)
            return false;
        if (byte == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (byte == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

} // namespace zuptest

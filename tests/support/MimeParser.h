#pragma once
// A message read back by a real MIME parser (Python's email package), as a mail reader would
// see it.

#include <QJsonObject>
#include <string>

namespace zuptest {

// The parsed message as JSON (see parse_message.py); empty when the parser could not run.
QJsonObject ParseMessage(const std::string& rawMessage);

// Undoes SMTP dot-stuffing of a message text, as a receiving server does.
std::string RemoveDotStuffing(const std::string& wireText);

// The length of the longest line of a message text, its line end not counted.
std::size_t LongestLine(const std::string& text);
// Whether every byte is 7-bit and not NUL, and every CR and LF is part of a CRLF.
bool IsSevenBitText(const std::string& text);

} // namespace zuptest

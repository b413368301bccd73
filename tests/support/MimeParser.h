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

} // namespace zuptest

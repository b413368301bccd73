#pragma once
// The process-wide sender address and outgoing server name: the last send of any compose
// window decides them.

#include <string>

extern std::string gSenderAddress;
extern std::string gMailServerName;

/*
 * Storage for the sender address and server name that the header declares.
 */
#include "MailGlobals.h"

std::string gSenderAddress;
std::string gMailServerName;

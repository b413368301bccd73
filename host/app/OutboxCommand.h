#pragma once
// "zup-host outbox list|flush|retry ID|delete ID": the outbox for scripts, without the plug-in.
// list prints one line per item (id, state, recipients, subject, last error, tab separated);
// flush delivers every item that is neither failed nor uncertain and exits 0 only when all of
// them went; retry puts a failed or uncertain item back in the queue, for the next flush or
// host; delete removes an item no one is sending.

#include "CommandLine.h"

class OutboxStore;

int RunOutboxCommand(const ScriptOptions& options, OutboxStore& store);

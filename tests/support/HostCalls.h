#pragma once
// The host's side of the message API for tests: a handler that records what the plug-in asks.

#include <cstdint>
#include <vector>

namespace zuptest {

// One request as the plug-in made it.
struct HostCall {
    std::int32_t request;
    std::int32_t a, b, c, d;
};

// Installs the recorder as the message API's handler, from an empty record. Every request the
// plug-in makes carries four zero arguments, except the send progress.
void RecordHostCalls();
// Uninstalls the handler.
void StopRecordingHostCalls();
// The requests made since RecordHostCalls, in order.
const std::vector<std::int32_t>& HostRequests();
// The send progress requests since RecordHostCalls, in order, with their arguments.
const std::vector<HostCall>& ProgressCalls();
// How often the host heard that the last compose window closed.
int WindowsClosedCalls();

} // namespace zuptest

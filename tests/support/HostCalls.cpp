/*
 * Records each request the plug-in sends through the message API handler into file-level lists,
 * keeping arguments only for send progress and checking that all other requests carry zeros.
 */
#include "HostCalls.h"

#include "ZUPMsgAPI.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zuptest {
namespace {
std::vector<std::int32_t> g_requests;
std::vector<HostCall> g_progress;

std::int32_t RecordHostCall(std::int32_t request, std::int32_t a, std::int32_t b, std::int32_t c,
                            std::int32_t d)
{
    if (request == ZUPAPI_EMAIL_SEND_PROGRESS)
        g_progress.push_back({request, a, b, c, d});
    else
        EXPECT_EQ(a | b | c | d, 0) << "request " << request;
    g_requests.push_back(request);
    return 0;
}
} // namespace

void RecordHostCalls()
{
    g_requests.clear();
    g_progress.clear();
    ZUPAPISetHandler(RecordHostCall);
}

void StopRecordingHostCalls()
{
    ZUPAPISetHandler(nullptr);
}

const std::vector<std::int32_t>& HostRequests()
{
    return g_requests;
}

const std::vector<HostCall>& ProgressCalls()
{
    return g_progress;
}

int WindowsClosedCalls()
{
    return static_cast<int>(std::count(g_requests.begin(), g_requests.end(), ZUPAPI_EMAIL_WINDOWS_CLOSED));
}

} // namespace zuptest

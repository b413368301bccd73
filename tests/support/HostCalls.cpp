#include "HostCalls.h"

#include "ZUPMsgAPI.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zuptest {
namespace {
std::vector<std::int32_t> g_requests;

std::int32_t RecordHostCall(std::int32_t request, std::int32_t a, std::int32_t b, std::int32_t c,
                            std::int32_t d)
{
    EXPECT_EQ(a | b | c | d, 0) << "request " << request;
    g_requests.push_back(request);
    return 0;
}
} // namespace

void RecordHostCalls()
{
    g_requests.clear();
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

int WindowsClosedCalls()
{
    return static_cast<int>(std::count(g_requests.begin(), g_requests.end(), ZUPAPI_EMAIL_WINDOWS_CLOSED));
}

} // namespace zuptest

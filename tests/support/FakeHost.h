#pragma once
// A host for tests: it keeps the server name and counts what the plug-in asks of it.

#include <string>
#include <vector>
#include <zupemail.h>

namespace zuptest {

class FakeHost : public HostCallback {
public:
    std::string server;
    std::vector<std::string> stored; // every name given to SetMailServer
    int findUserCalls = 0;
    int sent = 0;
    int helpShown = 0;

    const char* GetMailServer() override { return server.c_str(); }
    void SetMailServer(const char* name) override
    {
        server = name;
        stored.push_back(name);
    }
    void ShowFindUser() override { ++findUserCalls; }
    void OnMailSent() override { ++sent; }
    void ShowSmtpHelp() override { ++helpShown; }
};

} // namespace zuptest

#pragma once
// The link as a page sees it, for page tests: caches the test fills, the own account, and
// every request the page sends.

#include <string>
#include <vector>

#include "core/link/link_port.h"

namespace uitest {

class FakePort : public LinkPort {
public:
    ClientData& Data() override { return data; }
    bool IsLoggedIn() const override { return loggedIn; }
    AccountRecord OwnAccount() const override { return own; }
    bool Send(const std::string& frame) override {
        sent.push_back(frame);
        return true;
    }

    ClientData data;
    bool loggedIn = true;
    AccountRecord own;
    std::vector<std::string> sent;
};

}  // namespace uitest

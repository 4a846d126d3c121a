#pragma once
// A link port of its own for the unit, group and service-device page tests: caches the test
// fills, a login state and own account it sets, and the requests the pages send, read back
// as msgpack-c's text form.

#include <msgpack.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/link/link_port.h"
#include "platform/gbk.h"
#include "ui_test_env.h"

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

    // Every request sent so far as text, e.g. [253,1,7,"Ops","r"] (texts UTF-8).
    std::vector<std::string> TakeSent() {
        std::vector<std::string> texts;
        for (const std::string& frame : sent) {
            // Header FA FB and a 4-byte length, the payload, then 0D.
            const msgpack::object_handle h = msgpack::unpack(frame.data() + 6, frame.size() - 7);
            std::ostringstream text;
            text << h.get();
            texts.push_back(platform::gbkToUtf8(text.str()));
        }
        sent.clear();
        return texts;
    }

    ClientData data;
    bool loggedIn = true;
    AccountRecord own;
    std::vector<std::string> sent;
};

// Fills the fake port's caches; names are UTF-8 here and GBK in the records.
class OrgPageTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        SetChineseUi(false);
        port.own.id = 2;
        port.own.name = "east1";
        port.own.level = kLevel1;
    }

    static std::string G(const std::string& utf8) { return platform::utf8ToGbk(utf8); }

    void User(int id, int level, const std::string& name) {
        auto u = std::make_unique<AccountRecord>();
        u->id = id;
        u->level = level;
        u->name = G(name);
        auto lock = port.data.Lock();
        port.data.users.InsertOrReplace(std::move(u));
    }
    void Unit(int id, const std::string& name, int owner = 7, const std::string& remark = "") {
        auto u = std::make_unique<UnitRecord>();
        u->id = id;
        u->name = G(name);
        u->owner = owner;
        u->remark = G(remark);
        auto lock = port.data.Lock();
        if (const AccountRecord* o = port.data.users.Find(owner)) u->ownerName = o->name;
        port.data.units.InsertOrReplace(std::move(u));
    }
    void Group(int id, const std::string& name, bool recording = false,
               const std::string& remark = "rm") {
        auto g = std::make_unique<GroupRecord>();
        g->id = id;
        g->name = G(name);
        g->owner = 7;
        g->recording = recording;
        g->remark = G(remark);
        auto lock = port.data.Lock();
        port.data.groups.InsertOrReplace(std::move(g));
    }
    void SvrDevice(int id, const std::string& name, const std::string& serial, int type = 1) {
        auto d = std::make_unique<ServiceDeviceRecord>();
        d->id = id;
        d->name = G(name);
        d->serial = serial;
        d->serviceType = type;
        d->sim = "13900000000";
        d->remark = "rm";
        d->owner = 7;
        auto lock = port.data.Lock();
        if (ServiceDeviceRecord* old = port.data.svrDevices.Find(id)) {
            old->name = d->name;
            return;
        }
        port.data.svrDevices.Insert(std::move(d));
    }
    void Device(int id, const std::string& serial) {
        auto d = std::make_unique<DeviceRecord>();
        d->id = id;
        d->SetText(DeviceRecord::kSerial, serial);
        auto lock = port.data.Lock();
        port.data.devices.Insert(std::move(d));
    }

    // The message boxes shown since the last call, as "title|text".
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (const auto& s : services.takeShown())
            out.push_back((s.title + "|" + s.text).toStdString());
        return out;
    }

    FakePort port;
};

}  // namespace uitest

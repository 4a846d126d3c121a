#pragma once
// The service-device page: every cached service device, and the commands to add, modify and
// delete them. No find, no context menu, no sorting. Rows change only when the server's
// notification arrives.

#include <optional>
#include <vector>

#include "core/org/svrdevice_rules.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"

class LinkPort;

class CFormSvrDevice : public ListPage {
    Q_OBJECT
public:
    explicit CFormSvrDevice(LinkPort& link, QWidget* parent = nullptr);

    void OnChange(const LinkEvent& event) override;
    void ReleaseRecords() override;
    bool OnCommand(int id) override;

    void OnAdd();
    void OnModify();
    void OnDelete();

    lists::ListView& List() const { return *m_list; }
    lists::ListModel& Model() const { return m_list->Model(); }

private:
    void ReloadAll();
    void ShowRow(int id, bool insert);
    std::optional<ServiceDeviceRecord> Find(int id) const;
    std::vector<org::OwnerChoice> Owners() const;
    bool StillCached(int id);
    void ShowGone();
    void SendRequest(const std::string& frame);

    LinkPort& m_link;
    lists::ListView* m_list;
};

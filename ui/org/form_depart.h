#pragma once
// The unit page: every cached unit, and the commands to add, modify, delete and find units.
// Rows change only when the server's notification arrives.

#include <optional>
#include <vector>

#include "core/org/unit_rules.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"

class LinkPort;

class CFormDepart : public ListPage {
    Q_OBJECT
public:
    explicit CFormDepart(LinkPort& link, QWidget* parent = nullptr);

    void OnChange(const LinkEvent& event) override;
    void ReleaseRecords() override;
    bool OnCommand(int id) override;

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnFind();

    // The unit export table as the list shows it when read: name and remark of every row,
    // in list order, so a unit added since the last full reload is exported too.
    std::vector<org::ExportRow> ExportTable() const;

    lists::ListView& List() const { return *m_list; }
    lists::ListModel& Model() const { return m_list->Model(); }

private:
    void ReloadAll();
    void ShowRow(int id, bool insert);
    std::optional<UnitRecord> Find(int id) const;
    std::vector<org::OwnerChoice> Owners() const;
    // The unit a dialog or question was opened for, unless the server deleted it meanwhile;
    // otherwise says so.
    bool StillCached(int id);
    void ShowGone();
    void SendRequest(const std::string& frame);

    LinkPort& m_link;
    lists::ListView* m_list;
};

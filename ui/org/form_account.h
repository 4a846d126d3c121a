#pragma once
// The user page: every cached account, and the commands to add, modify, delete and find
// accounts, move a level-3 account under another level-2 account and allocate units to a
// level-4 account. Rows change only when the server's notification arrives.

#include <vector>

#include "core/org/user_rules.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"

namespace ui {
class Services;
}

class LinkPort;
class QMenu;
class QPushButton;

class CFormAccount : public ListPage {
    Q_OBJECT
public:
    CFormAccount(ui::Services& services, LinkPort& link, QWidget* parent = nullptr);

    std::vector<LinkMessage> Follows() const override { return {LinkMessage::WM_USERS_CHANGED}; }
    void OnChange(const LinkEvent& event) override;
    void ReleaseRecords() override;
    bool OnCommand(int id) override;

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnFind();
    void OnRole();

    // The user export table of the last full reload, in list order.
    const std::vector<org::ExportRow>& ExportTable() const { return m_export; }

    lists::ListView& List() const { return *m_list; }
    lists::ListModel& Model() const { return m_list->Model(); }
    QPushButton& RoleButton() const { return *m_role; }
    QMenu& ContextMenu() const { return *m_menu; }

private:
    ui::Services& m_services;
    void ReloadAll();
    void ShowRow(int id, bool insert);
    // The selected account, looked up again in the cache (nullopt: none selected or gone).
    std::optional<AccountRecord> Selected() const;
    org::UserSelection Selection(const std::optional<AccountRecord>& selected) const;
    // Shows the refusal's box; true when there was one.
    bool Refuse(const std::optional<org::Refusal>& refusal);
    // The account the dialog was opened for, if the server has not deleted it meanwhile;
    // otherwise says so.
    bool StillCached(int id);
    void SendRequest(const std::string& frame);

    LinkPort& m_link;
    lists::ListView* m_list;
    QPushButton* m_role;
    QMenu* m_menu;
    std::vector<org::ExportRow> m_export;
};

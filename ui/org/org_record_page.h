#pragma once
// The one foundation of the unit, group and service-device pages: a list of one cache's
// records that follows that cache's change events, and the add, modify, delete and find
// commands with their checks in one order. A page states only what differs: its look (names,
// buttons, columns, find rule) and its records, rules, dialog and requests.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/link/link_port.h"
#include "core/org/record_rules.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"
#include "ui/kit/ui_services.h"
#include "ui/org/page_support.h"

class QHBoxLayout;
class QPushButton;

namespace org {

struct CommandButton {
    const char* objectName;
    Text text;
};

using FindRule = int (*)(const std::vector<lists::Row>& rows, std::string_view gbkText,
                         FindMode mode);

struct FindCommand {
    CommandButton button;
    FindRule rule;
};

// A page's widgets and its own texts.
struct PageLook {
    const char* objectName;
    const char* listName;
    int addCommand;  // the menu command that opens the add dialog
    // When no column sorts, the headers are no buttons.
    std::vector<lists::Column> columns;
    CommandButton add;
    CommandButton modify;
    CommandButton remove;
    std::optional<FindCommand> find;  // a page without find has no such button
    Text gone;  // said when the record went while its dialog or question was open
};

// Runs a record dialog built from args: its form after OK, nothing after Cancel.
template <class Dialog, class... Args>
auto EditInDialog(ui::Services& services, Args&&... args)
    -> std::optional<std::decay_t<decltype(std::declval<Dialog&>().Result())>> {
    Dialog dialog(services, std::forward<Args>(args)...);
    if (services.execDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Result();
}

}  // namespace org

// The widgets and the commands that need no record type.
class COrgRecordPageBase : public ListPage {
    Q_OBJECT
public:
    void ReleaseRecords() override;
    bool OnCommand(int id) override;

    virtual void OnAdd() = 0;
    virtual void OnModify() = 0;
    virtual void OnDelete() = 0;

    lists::ListView& List() const { return *m_list; }
    lists::ListModel& Model() const { return m_list->Model(); }

protected:
    COrgRecordPageBase(ui::Services& services, LinkPort& link, const org::PageLook& look,
                       QWidget* parent);

    ui::Services& Services() const { return m_services; }
    LinkPort& Link() const { return m_link; }
    // A button of the page's own, after the common ones.
    void AddButton(QPushButton* button);

    // Only a page whose look has a find command offers it.
    void OnFind();
    void ShowGone();
    void SendRequest(const std::string& frame);

private:
    ui::Services& m_services;
    LinkPort& m_link;
    lists::ListView* m_list;
    QHBoxLayout* m_buttons;
    int m_addCommand;
    org::FindRule m_findRule;
    org::Text m_gone;
};

// The list handling and the add, modify and delete commands for one record type. Page states
// what differs, mostly by naming a rule of the core:
//   Record, Change, Form   the cached record, its change kind and the dialog's result;
//   kLevel3Owners          the owners are the level-3 accounts, else every account (in the
//                          dialog and when the chosen one is looked up again before sending);
//   Look()                 names, buttons, columns, find and the "gone" text;
//   Find(data, id)         the cached record or null; Rows(data) and Row(record, data);
//   Edit(services, link, owners, record, parent)   the dialog, in add mode without a record: its
//   form
//                          after OK;
//   CheckAdd(loggedIn), CheckModify(loggedIn, selected), CheckDelete(loggedIn, selected);
//   DeleteQuestion(gbkName), AddRequest(form), ModifyRequest(id, form), DeleteRequest(id).
// Each page instantiates it once, in its own source file (an extern template in its header).
template <class Page>
class COrgRecordPage : public COrgRecordPageBase {
public:
    using Record = typename Page::Record;
    using Form = typename Page::Form;
    using Change = typename Page::Change;

    // Its own kind only: owner names are copies taken when a record arrives.
    std::vector<LinkMessage> Follows() const override { return {MessageOf(Change{})}; }
    void OnChange(const LinkEvent& event) override;
    void OnAdd() override;
    void OnModify() override;
    void OnDelete() override;

protected:
    COrgRecordPage(ui::Services& services, LinkPort& link, QWidget* parent);

    virtual void ReloadAll();
    // The record a dialog or question was opened for, unless the server deleted it meanwhile;
    // otherwise says so.
    bool StillCached(int id);

private:
    void ShowRow(int id, bool insert);
    std::optional<Record> Find(int id) const;
    std::vector<org::OwnerChoice> Owners() const;
};

template <class Page>
COrgRecordPage<Page>::COrgRecordPage(ui::Services& services, LinkPort& link, QWidget* parent)
    : COrgRecordPageBase(services, link, Page::Look(), parent) {}

template <class Page>
void COrgRecordPage<Page>::OnChange(const LinkEvent& event) {
    if (event.message != MessageOf(Change{})) return;
    switch (event.As<Change>()) {
        case Change::FullList:
            ReloadAll();
            return;
        case Change::Added:
            ShowRow(event.id, true);
            return;
        case Change::Modified:
            ShowRow(event.id, false);
            return;
        // The handler has already taken the record out of its cache.
        case Change::Deleted:
            Model().Remove(event.id);
            return;
    }
}

template <class Page>
void COrgRecordPage<Page>::ReloadAll() {
    std::vector<lists::Row> rows;
    {
        const ClientData& data = Link().Data();
        auto lock = data.Lock();
        rows = Page::Rows(data);
    }
    Model().Reset(std::move(rows));
}

template <class Page>
void COrgRecordPage<Page>::ShowRow(int id, bool insert) {
    std::optional<lists::Row> row;
    {
        const ClientData& data = Link().Data();
        auto lock = data.Lock();
        // Gone already: its delete is on the way and removes the row.
        if (const Record* r = Page::Find(data, id)) row = Page::Row(*r, data);
    }
    if (!row) return;
    if (insert)
        Model().InsertTop(std::move(*row));
    else
        Model().Update(std::move(*row));
}

template <class Page>
auto COrgRecordPage<Page>::Find(int id) const -> std::optional<Record> {
    const ClientData& data = Link().Data();
    auto lock = data.Lock();
    const Record* r = Page::Find(data, id);
    return r ? std::optional<Record>(*r) : std::nullopt;
}

template <class Page>
std::vector<org::OwnerChoice> COrgRecordPage<Page>::Owners() const {
    const ClientData& data = Link().Data();
    auto lock = data.Lock();
    return Page::kLevel3Owners ? org::Level3Owners(data.users) : org::AllOwners(data.users);
}

template <class Page>
bool COrgRecordPage<Page>::StillCached(int id) {
    bool cached = false;
    {
        const ClientData& data = Link().Data();
        auto lock = data.Lock();
        cached = Page::Find(data, id) != nullptr;
    }
    if (!cached) ShowGone();
    return cached;
}

template <class Page>
void COrgRecordPage<Page>::OnAdd() {
    if (org::ShowRefusal(Services(), this, Page::CheckAdd(Link().IsLoggedIn()))) return;
    const std::optional<Form> form = Page::Edit(Services(), Link(), Owners(), std::nullopt, this);
    if (!form) return;
    if (!org::OwnerStillCached(Link(), form->owner, Page::kLevel3Owners)) {
        org::ShowRefusal(Services(), this, org::Refusal{org::kOwnerGone, org::kTitleHints});
        return;
    }
    SendRequest(Page::AddRequest(*form));
}

template <class Page>
void COrgRecordPage<Page>::OnModify() {
    const int id = org::FirstSelectedId(List());
    if (org::ShowRefusal(Services(), this, Page::CheckModify(Link().IsLoggedIn(), id != 0))) return;
    std::optional<Record> record = Find(id);
    if (!record) return ShowGone();
    const std::optional<Form> form =
        Page::Edit(Services(), Link(), Owners(), std::move(record), this);
    if (!form || !StillCached(id)) return;
    SendRequest(Page::ModifyRequest(id, *form));
}

template <class Page>
void COrgRecordPage<Page>::OnDelete() {
    const int id = org::FirstSelectedId(List());
    if (org::ShowRefusal(Services(), this, Page::CheckDelete(Link().IsLoggedIn(), id != 0))) return;
    const std::optional<Record> record = Find(id);
    if (!record) return ShowGone();
    if (!org::AskToDelete(Services(), this, Page::DeleteQuestion(record->name))) return;
    if (!StillCached(id)) return;
    SendRequest(Page::DeleteRequest(id));
}

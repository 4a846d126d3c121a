/*
 * Runs the user list page. It shows the cached accounts in a single-selection list, keeps the rows
 * in step with user-change events, and turns buttons, quick-menu entries and commands into
 * requests sent over the link. ReloadAll rebuilds every row and the export table from the cached
 * users under the data lock, while ShowRow inserts or refreshes one row. Each action reads the
 * selection and runs the matching org check. It then opens a dialog through the services, rechecks
 * the cache after the dialog where a record must still exist, and sends the request frame.
 * Refusals and failed sends are shown as message boxes.
 */
#include "ui/org/form_account.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "platform/qgbk.h"
#include "resources/text_table.h"
#include "ui/kit/dlg_input.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"
#include "ui/org/dlg_account_add.h"
#include "ui/org/dlg_child_set.h"
#include "ui/org/dlg_mod_user_admin.h"

using ui::T;

namespace {

std::vector<lists::Column> UserColumns() {
    std::vector<lists::Column> columns;
    // Sort kinds are indexed by column number, so they need at least kUserColumnCount entries.
    const auto kinds = org::UserSortKinds();
    for (int c = 0; c < org::kUserColumnCount; ++c)
        columns.push_back({T(org::UserColumnHeader(c)), org::UserColumnWidth(c),
                           kinds[static_cast<std::size_t>(c)]});
    return columns;
}

QPushButton* Button(const char* objectName, const org::Text& text, QWidget* parent) {
    auto* b = new QPushButton(T(text), parent);
    b->setObjectName(objectName);
    return b;
}

constexpr org::Text kNotSent{"The request could not be sent: the connection to the server is down",
                             "请求未能发送：与服务器的连接已断开"};

}  // namespace

CFormAccount::CFormAccount(ui::Services& services, LinkPort& link, QWidget* parent)
    : ListPage(parent),
      m_services(services),
      m_link(link),
      m_list(new lists::ListView(new lists::ListModel(UserColumns(), false),
                                 QAbstractItemView::SingleSelection, this)),
      m_role(Button("roleButton", org::RoleButtonText(0), this)),
      m_menu(new QMenu(this)) {
    setObjectName("formAccount");
    m_list->setObjectName("userList");
    auto* add = Button("addUser", {"Add user", "添加用户"}, this);
    auto* modify = Button("modifyUser", {"Modify user", "修改用户"}, this);
    auto* remove = Button("deleteUser", {"Delete user", "删除用户"}, this);
    auto* find = Button("findUser", {"Find user", "查找用户"}, this);
    m_role->hide();
    connect(add, &QPushButton::clicked, this, &CFormAccount::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CFormAccount::OnModify);
    connect(remove, &QPushButton::clicked, this, &CFormAccount::OnDelete);
    connect(find, &QPushButton::clicked, this, &CFormAccount::OnFind);
    connect(m_role, &QPushButton::clicked, this, &CFormAccount::OnRole);

    m_menu->setObjectName("userQuickMenu");
    m_menu->setTitle(T({"User quick", "用户快捷"}));
    m_menu->addAction(T({"Add user", "添加用户"}), this, &CFormAccount::OnAdd);
    m_menu->addAction(T({"Modify user", "修改用户"}), this, &CFormAccount::OnModify);
    m_menu->addAction(T({"Delete user", "删除用户"}), this, &CFormAccount::OnDelete);
    m_menu->addAction(T({"Find user", "查找用户"}), this, &CFormAccount::OnFind);
    // The quick menu pops up at whatever point the list view reports.
    connect(m_list, &lists::ListView::contextMenuAt, this,
            [this](const QPoint& at) { m_menu->popup(at); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, modify, remove, find, m_role}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(buttons);
    layout->addWidget(m_list);
    // Giving focus to the page passes it on to the list.
    setFocusProxy(m_list);
}

// Handles only the add-user and find-user command ids; any other id returns false, meaning it is
// not handled here.
bool CFormAccount::OnCommand(int id) {
    switch (id) {
        case res::ID_USER_ADD:
            OnAdd();
            return true;
        case res::ID_USER_FIND:
            OnFind();
            return true;
        default:
            return false;
    }
}

void CFormAccount::OnChange(const LinkEvent& event) {
    // Any message other than a user-change message is ignored.
    if (event.message != LinkMessage::WM_USERS_CHANGED) return;
    switch (event.As<UserChange>()) {
        case UserChange::FullList:
            ReloadAll();
            return;
        case UserChange::Added:
            ShowRow(event.id, true);
            return;
        case UserChange::Modified:
        case UserChange::SuperiorSet:
            ShowRow(event.id, false);
            return;
        case UserChange::Deleted:
            // A deleted user's row is removed by id alone, because the cache may no longer hold
            // the record.
            Model().Remove(event.id);
            return;
        // A unit allocation leaves the list unchanged.
        case UserChange::UnitsAllocated:
            return;
    }
}

void CFormAccount::ReloadAll() {
    // The own account is copied before the data lock is taken and is used both inside and after
    // the locked block.
    const AccountRecord own = m_link.OwnAccount();
    std::vector<lists::Row> rows;
    std::vector<org::ExportRow> table;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        rows = org::UserRows(data.users, own, ChineseUi());
        table.reserve(rows.size());
        // An export row is added only for rows whose user is still found in the cache.
        for (const lists::Row& r : rows)
            if (const AccountRecord* a = data.users.Find(r.id))
                table.push_back(org::UserExportRow(r, *a));
    }
    m_export = std::move(table);
    // The model and export table are replaced only after the lock has been released.
    Model().Reset(std::move(rows));
    m_role->setText(T(org::RoleButtonText(own.level)));
    // The role button is visible only for levels where RoleFor gives an action.
    m_role->setVisible(org::RoleFor(own.level) != org::RoleAction::None);
}

void CFormAccount::ShowRow(int id, bool insert) {
    const AccountRecord own = m_link.OwnAccount();
    std::optional<lists::Row> row;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // Gone already: its delete is on the way and removes the row.
        if (const AccountRecord* a = data.users.Find(id))
            row = org::UserRow(*a, data.users, own, ChineseUi());
    }
    // A user already gone from the cache leaves the list unchanged.
    if (!row) return;
    // An added user goes on top of the list, while a modified user updates its existing row.
    if (insert)
        Model().InsertTop(std::move(*row));
    else
        Model().Update(std::move(*row));
}

// Empties the list and the export table and hides the role button, leaving the cache as it is.
void CFormAccount::ReleaseRecords() {
    Model().Clear();
    m_export.clear();
    m_role->hide();
}

std::optional<AccountRecord> CFormAccount::Selected() const {
    // A selected id of 0 means nothing is selected.
    const int id = m_list->SelectedId();
    if (id == 0) return std::nullopt;
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    const AccountRecord* a = data.users.Find(id);
    // A copy is taken under the lock so the caller can use it after the lock is released; an id
    // missing from the cache gives nullopt.
    return a ? std::optional<AccountRecord>(*a) : std::nullopt;
}

org::UserSelection CFormAccount::Selection(const std::optional<AccountRecord>& selected) const {
    const AccountRecord own = m_link.OwnAccount();
    // The selection points into the caller's optional, so it stays valid only while that optional
    // lives.
    return {m_link.IsLoggedIn(), own.id, own.level, selected ? &*selected : nullptr};
}

// Returns true when a refusal was shown, so callers can write if (Refuse(...)) return.
bool CFormAccount::Refuse(const std::optional<org::Refusal>& refusal) {
    if (!refusal) return false;
    m_services.showMessage(this, ui::Services::Icon::None, T(refusal->title), T(refusal->message));
    return true;
}

// Used after a modal dialog closes, since the user may have been deleted while it was open.
bool CFormAccount::StillCached(int id) {
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // Returning from inside the block releases the lock before the message box below is shown.
        if (data.users.Find(id)) return true;
    }
    Refuse(org::Refusal{org::kRecordGone, org::kTitleHints});
    return false;
}

void CFormAccount::SendRequest(const std::string& frame) {
    // A failed send is only reported as an error; nothing is retried.
    if (!m_link.Send(frame)) Refuse(org::Refusal{kNotSent, org::kTitleError});
}

void CFormAccount::OnAdd() {
    if (Refuse(org::CheckAdd(m_link.IsLoggedIn()))) return;
    // Add mode passes no record, and the levels offered depend on the caller's own level.
    CDlgAccountAdd dialog(m_services, m_link.OwnAccount().level, std::nullopt, this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    const org::AccountForm& f = dialog.Result();
    SendRequest(requests::AddUser(f.name, f.password, f.remark, f.level));
}

void CFormAccount::OnModify() {
    const std::optional<AccountRecord> selected = Selected();
    const org::UserSelection s = Selection(selected);
    if (Refuse(org::CheckModify(s))) return;
    // The dialog edits a copy of the selected record, with the level list locked.
    CDlgAccountAdd dialog(m_services, s.ownLevel, *selected, this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    if (!StillCached(selected->id)) return;
    const org::AccountForm& f = dialog.Result();
    // The new name is checked against the selection taken before the dialog opened.
    if (Refuse(org::CheckModifiedName(s, f.name))) return;
    // The modify request carries no level, so the level of an existing user stays as it is.
    SendRequest(requests::ModifyUser(selected->id, f.name, f.password, f.remark));
}

void CFormAccount::OnDelete() {
    const std::optional<AccountRecord> selected = Selected();
    if (Refuse(org::CheckDelete(Selection(selected)))) return;
    SendRequest(requests::DeleteUser(selected->id));
}

void CFormAccount::OnFind() {
    CDlgInput dialog(m_services, QString::fromUtf8("输入"), true, this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    // The search runs over the model's rows, with the text converted to GBK and the dialog's mode
    // cast to org::FindMode.
    const int row = org::FindUser(Model().Rows(), platform::toGbk(dialog.Text()),
                                  static_cast<org::FindMode>(dialog.Mode()));
    // Selects whatever row FindUser returns.
    m_list->SelectRow(row);
}

void CFormAccount::OnRole() {
    const std::optional<AccountRecord> selected = Selected();
    const org::UserSelection s = Selection(selected);
    if (Refuse(org::CheckRole(s))) return;
    // An own level whose role is MoveLevel3 picks a new superior; every other level that passes
    // CheckRole allocates units instead.
    if (org::RoleFor(s.ownLevel) == org::RoleAction::MoveLevel3) {
        std::vector<CDlgModUserAdmin::Choice> choices;
        {
            const ClientData& data = m_link.Data();
            auto lock = data.Lock();
            // Choices are collected under the lock, with names decoded from GBK; the dialog opens
            // only after the lock is released.
            for (const AccountRecord* a : org::Level2Choices(data.users))
                choices.push_back({a->id, platform::fromGbk(a->name)});
        }
        CDlgModUserAdmin dialog(std::move(choices), this);
        if (m_services.execDialog(dialog) != QDialog::Accepted) return;
        std::optional<org::Refusal> refusal;
        {
            const ClientData& data = m_link.Data();
            auto lock = data.Lock();
            // The moved user is looked up again, since it may have been deleted while the dialog
            // was open. CheckNewSuperior then gets the current record and users.
            const AccountRecord* moved = data.users.Find(selected->id);
            if (!moved)
                refusal = org::Refusal{org::kRecordGone, org::kTitleHints};
            else
                refusal = org::CheckNewSuperior(*moved, dialog.ChosenId(), data.users);
        }
        if (Refuse(refusal)) return;
        SendRequest(requests::SetSuperior(selected->id, dialog.ChosenId()));
        return;
    }
    org::UnitLists unitLists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // Both unit lists are built from the selected copy and the cached units under the lock.
        unitLists = org::AllocationLists(*selected, data.units);
    }
    CDlgChildSet dialog(unitLists, this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    if (!StillCached(selected->id)) return;
    // Ids are sent in the dialog's top-to-bottom order, and an empty list is sent as well.
    SendRequest(requests::AllocateUnits(selected->id, dialog.UnitIds()));
}

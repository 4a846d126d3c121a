#include "ui/org/form_group.h"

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
#include "ui/kit/ui_services.h"
#include "ui/org/dlg_group_add.h"
#include "ui/org/page_support.h"

CFormGroup::CFormGroup(LinkPort& link, QWidget* parent)
    : ListPage(parent),
      m_link(link),
      m_list(new lists::ListView(
          new lists::ListModel(org::MakeColumns(org::kGroupColumnCount, org::GroupColumnHeader,
                                                org::GroupColumnWidth, org::GroupSortKinds()),
                               false),
          QAbstractItemView::ExtendedSelection, this)),
      m_recording(
          org::MakeButton("recordingButton", {"Group recording settings", "分组录音设置"}, this)),
      m_recordingMenu(new QMenu(this)) {
    setObjectName("formGroup");
    m_list->setObjectName("groupList");
    auto* add = org::MakeButton("addGroup", {"Add group", "添加分组"}, this);
    auto* modify = org::MakeButton("modifyGroup", {"Modify group", "修改分组"}, this);
    auto* remove = org::MakeButton("deleteGroup", {"Delete group", "删除分组"}, this);
    auto* find = org::MakeButton("findGroup", {"Find group", "查找分组"}, this);
    connect(add, &QPushButton::clicked, this, &CFormGroup::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CFormGroup::OnModify);
    connect(remove, &QPushButton::clicked, this, &CFormGroup::OnDelete);
    connect(find, &QPushButton::clicked, this, &CFormGroup::OnFind);

    // Dismissing the menu does nothing; each item sends its flag whatever the current one.
    m_recordingMenu->setObjectName("recordingMenu");
    QAction* open =
        m_recordingMenu->addAction(org::Q({"Open the recording function", "开通录音功能"}), this,
                                   [this] { OnRecording(true); });
    QAction* close =
        m_recordingMenu->addAction(org::Q({"Close the recording function", "关闭录音功能"}), this,
                                   [this] { OnRecording(false); });
    open->setData(int(ID_RECORDING_OPEN));
    close->setData(int(ID_RECORDING_CLOSE));
    m_recording->setMenu(m_recordingMenu);
    // Shown for a level-1 account once the group list has arrived.
    m_recording->hide();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, modify, remove, find, m_recording}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(buttons);
    layout->addWidget(m_list);
    setFocusProxy(m_list);
}

bool CFormGroup::OnCommand(int id) {
    if (id != res::ID_GROUP_ADD) return false;
    OnAdd();
    return true;
}

void CFormGroup::OnChange(const LinkEvent& event) {
    if (event.message != LinkMessage::WM_GROUPS_CHANGED) return;
    switch (event.As<GroupChange>()) {
        case GroupChange::FullList:
            ReloadAll();
            return;
        case GroupChange::Added:
            ShowRow(event.id, true);
            return;
        case GroupChange::Modified:
            ShowRow(event.id, false);
            return;
        // The handler has already taken the group out of its cache.
        case GroupChange::Deleted:
            Model().Remove(event.id);
            return;
    }
}

void CFormGroup::ReloadAll() {
    std::vector<lists::Row> rows;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        rows = org::GroupRows(data.groups, data.users, ChineseUi());
    }
    Model().Reset(std::move(rows));
    m_recording->setVisible(org::MaySetRecording(m_link.OwnAccount().level));
}

void CFormGroup::ShowRow(int id, bool insert) {
    std::optional<lists::Row> row;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // Gone already: its delete is on the way and removes the row.
        if (const GroupRecord* g = data.groups.Find(id))
            row = org::GroupRow(*g, data.users, ChineseUi());
    }
    if (!row) return;
    if (insert)
        Model().InsertTop(std::move(*row));
    else
        Model().Update(std::move(*row));
}

void CFormGroup::ReleaseRecords() {
    Model().Clear();
    m_recording->hide();
}

std::vector<org::ExportRow> CFormGroup::ExportTable() const {
    return org::GroupExportTable(Model().Rows());
}

std::optional<GroupRecord> CFormGroup::Find(int id) const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    const GroupRecord* g = data.groups.Find(id);
    return g ? std::optional<GroupRecord>(*g) : std::nullopt;
}

std::vector<org::OwnerChoice> CFormGroup::Owners() const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    return org::Level3Owners(data.users);
}

void CFormGroup::ShowGone() {
    org::ShowRefusal(this, org::Refusal{org::kGroupGone, org::kTitleHints});
}

bool CFormGroup::StillCached(int id) {
    if (Find(id)) return true;
    ShowGone();
    return false;
}

void CFormGroup::SendRequest(const std::string& frame) {
    if (!m_link.Send(frame))
        org::ShowRefusal(this, org::Refusal{org::kRequestNotSent, org::kTitleError});
}

void CFormGroup::OnAdd() {
    if (org::ShowRefusal(this, org::CheckGroupAdd(m_link.IsLoggedIn()))) return;
    CDlgGroupAdd dialog(Owners(), std::nullopt, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    const org::GroupForm& f = dialog.Result();
    if (!org::OwnerStillCached(m_link, f.owner, true)) {
        org::ShowRefusal(this, org::Refusal{org::kOwnerGone, org::kTitleHints});
        return;
    }
    SendRequest(requests::AddGroup(f.owner, f.name, f.remark));
}

void CFormGroup::OnModify() {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckGroupModify(m_link.IsLoggedIn(), id != 0))) return;
    const std::optional<GroupRecord> group = Find(id);
    if (!group) return ShowGone();
    CDlgGroupAdd dialog(Owners(), *group, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    if (!StillCached(id)) return;
    const org::GroupForm& f = dialog.Result();
    SendRequest(requests::ModifyGroup(id, f.name, f.remark));
}

void CFormGroup::OnDelete() {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckGroupDelete(m_link.IsLoggedIn(), id != 0))) return;
    const std::optional<GroupRecord> group = Find(id);
    if (!group) return ShowGone();
    if (!org::AskToDelete(this, org::GroupDeleteQuestion(group->name))) return;
    if (!StillCached(id)) return;
    SendRequest(requests::DeleteGroup(id));
}

void CFormGroup::OnFind() {
    CDlgInput dialog(QString::fromUtf8("输入"), true, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    org::ShowFound(*m_list, org::FindGroup(Model().Rows(), platform::toGbk(dialog.Text()),
                                           static_cast<org::FindMode>(dialog.Mode())));
}

void CFormGroup::OnRecording(bool on) {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckRecording(m_link.IsLoggedIn(), id != 0))) return;
    if (!StillCached(id)) return;
    SendRequest(requests::SetRecording(id, on));
}

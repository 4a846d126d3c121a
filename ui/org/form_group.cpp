/*
 * Supplies the group page's traits for COrgRecordPage, instantiates that template here, and adds a
 * recording button with a two-item menu. Rows are built with the ChineseUi flag, read afresh for
 * each full list and for each single row. The button stays hidden until a full reload shows it for
 * an account level that MaySetRecording allows, and it is hidden again whenever the records are
 * released.
 */
#include "ui/org/form_group.h"

#include <QMenu>
#include <QPushButton>

#include "core/model/language.h"
#include "resources/text_table.h"
#include "ui/org/dlg_group_add.h"

using ui::T;

template class COrgRecordPage<org::GroupPage>;

namespace org {

PageLook GroupPage::Look() {
    return {
        .objectName = "formGroup",
        .listName = "groupList",
        .addCommand = res::ID_GROUP_ADD,
        .columns =
            MakeColumns(kGroupColumnCount, GroupColumnHeader, GroupColumnWidth, GroupSortKinds()),
        .add = {"addGroup", {"Add group", "添加分组"}},
        .modify = {"modifyGroup", {"Modify group", "修改分组"}},
        .remove = {"deleteGroup", {"Delete group", "删除分组"}},
        .find = FindCommand{{"findGroup", {"Find group", "查找分组"}}, FindGroup},
        .gone = kGroupGone,
    };
}

const GroupRecord* GroupPage::Find(const ClientData& data, int id) {
    return data.groups.Find(id);
}

std::vector<lists::Row> GroupPage::Rows(const ClientData& data) {
    return GroupRows(data.groups, data.users, ChineseUi());
}

lists::Row GroupPage::Row(const GroupRecord& group, const ClientData& data) {
    return GroupRow(group, data.users, ChineseUi());
}

std::optional<GroupForm> GroupPage::Edit(ui::Services& services, LinkPort&,
                                         const std::vector<OwnerChoice>& owners,
                                         std::optional<GroupRecord> group, QWidget* parent) {
    return EditInDialog<CDlgGroupAdd>(services, owners, std::move(group), parent);
}

std::string GroupPage::AddRequest(const GroupForm& form) {
    return requests::AddGroup(form.owner, form.name, form.remark);
}

std::string GroupPage::ModifyRequest(int id, const GroupForm& form) {
    return requests::ModifyGroup(id, form.name, form.remark);
}

}  // namespace org

CFormGroup::CFormGroup(ui::Services& services, LinkPort& link, QWidget* parent)
    : COrgRecordPage(services, link, parent),
      m_recording(
          org::MakeButton("recordingButton", {"Group recording settings", "分组录音设置"}, this)),
      m_recordingMenu(new QMenu(this)) {
    // Dismissing the menu does nothing; each item sends its flag whatever the current one.
    m_recordingMenu->setObjectName("recordingMenu");
    QAction* open = m_recordingMenu->addAction(T({"Open the recording function", "开通录音功能"}),
                                               this, [this] { OnRecording(true); });
    QAction* close = m_recordingMenu->addAction(T({"Close the recording function", "关闭录音功能"}),
                                                this, [this] { OnRecording(false); });
    // Each action carries its command id as data; triggering it runs the lambda given to
    // addAction, not a lookup by this id.
    open->setData(int(ID_RECORDING_OPEN));
    close->setData(int(ID_RECORDING_CLOSE));
    m_recording->setMenu(m_recordingMenu);
    // Shown for a level-1 account once the group list has arrived.
    m_recording->hide();
    // AddButton inserts before the stretch, so the recording button sits right of the common add,
    // modify, delete and find buttons.
    AddButton(m_recording);
}

void CFormGroup::ReloadAll() {
    // The base reload runs first, so the rows are in place before visibility is set from the own
    // account's level, which is read again on every reload.
    COrgRecordPage::ReloadAll();
    m_recording->setVisible(org::MaySetRecording(Link().OwnAccount().level));
}

void CFormGroup::ReleaseRecords() {
    COrgRecordPage::ReleaseRecords();
    // It can reappear only through the next full reload.
    m_recording->hide();
}

std::vector<org::ExportRow> CFormGroup::ExportTable() const {
    return org::GroupExportTable(Model().Rows());
}

void CFormGroup::OnRecording(bool on) {
    // Only the first selected group is used. The refusal check runs before the cache lookup, and a
    // group deleted meanwhile gets the gone message instead of a request. Example: with nothing
    // selected the id is 0, so CheckRecording is told there is no selection.
    const int id = org::FirstSelectedId(List());
    if (org::ShowRefusal(Services(), this, org::CheckRecording(Link().IsLoggedIn(), id != 0)))
        return;
    if (!StillCached(id)) return;
    SendRequest(requests::SetRecording(id, on));
}

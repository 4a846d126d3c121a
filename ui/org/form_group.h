#pragma once
// The group page: every cached group, the commands to add, modify, delete and find groups,
// and for a level-1 account the recording menu. Rows change only when the server's
// notification arrives.

#include <optional>
#include <string>
#include <vector>

#include "core/link/requests.h"
#include "core/org/group_rules.h"
#include "ui/org/org_record_page.h"

class QMenu;
class QPushButton;

namespace org {

// What the group page states for COrgRecordPage.
struct GroupPage {
    using Record = GroupRecord;
    using Change = GroupChange;
    using Form = GroupForm;

    static constexpr bool kLevel3Owners = true;
    static constexpr auto CheckAdd = CheckGroupAdd;
    static constexpr auto CheckModify = CheckGroupModify;
    static constexpr auto CheckDelete = CheckGroupDelete;
    static constexpr auto DeleteQuestion = GroupDeleteQuestion;
    static constexpr auto DeleteRequest = requests::DeleteGroup;

    static PageLook Look();
    static const GroupRecord* Find(const ClientData& data, int id);
    static std::vector<lists::Row> Rows(const ClientData& data);
    static lists::Row Row(const GroupRecord& group, const ClientData& data);
    static std::optional<GroupForm> Edit(ui::Services& services, LinkPort& link,
                                         const std::vector<OwnerChoice>& owners,
                                         std::optional<GroupRecord> group, QWidget* parent);
    static std::string AddRequest(const GroupForm& form);
    static std::string ModifyRequest(int id, const GroupForm& form);
};

}  // namespace org

extern template class COrgRecordPage<org::GroupPage>;

class CFormGroup : public COrgRecordPage<org::GroupPage> {
    Q_OBJECT
public:
    // The recording menu's command ids.
    enum : int { ID_RECORDING_OPEN = 32803, ID_RECORDING_CLOSE = 32804 };

    CFormGroup(ui::Services& services, LinkPort& link, QWidget* parent = nullptr);

    void ReleaseRecords() override;

    using COrgRecordPageBase::OnFind;
    void OnRecording(bool on);

    // The group export table as the list shows it when read: name, recording text and
    // remark of every row, in list order.
    std::vector<org::ExportRow> ExportTable() const;

    QPushButton& RecordingButton() const { return *m_recording; }
    QMenu& RecordingMenu() const { return *m_recordingMenu; }

protected:
    void ReloadAll() override;

private:
    QPushButton* m_recording;
    QMenu* m_recordingMenu;
};

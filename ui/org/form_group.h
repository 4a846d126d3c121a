#pragma once
// The group page: every cached group, the commands to add, modify, delete and find groups,
// and for a level-1 account the recording menu. Rows change only when the server's
// notification arrives.

#include <optional>
#include <vector>

#include "core/org/group_rules.h"
#include "ui/kit/list_page.h"
#include "ui/kit/list_view.h"

class LinkPort;
class QAction;
class QMenu;
class QPushButton;

class CFormGroup : public ListPage {
    Q_OBJECT
public:
    // The recording menu's command ids.
    enum : int { ID_RECORDING_OPEN = 32803, ID_RECORDING_CLOSE = 32804 };

    explicit CFormGroup(LinkPort& link, QWidget* parent = nullptr);

    void OnChange(const LinkEvent& event) override;
    void ReleaseRecords() override;
    bool OnCommand(int id) override;

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnFind();
    void OnRecording(bool on);

    // The group export table as the list shows it when read: name, recording text and
    // remark of every row, in list order.
    std::vector<org::ExportRow> ExportTable() const;

    lists::ListView& List() const { return *m_list; }
    lists::ListModel& Model() const { return m_list->Model(); }
    QPushButton& RecordingButton() const { return *m_recording; }
    QMenu& RecordingMenu() const { return *m_recordingMenu; }

private:
    void ReloadAll();
    void ShowRow(int id, bool insert);
    std::optional<GroupRecord> Find(int id) const;
    std::vector<org::OwnerChoice> Owners() const;
    bool StillCached(int id);
    void ShowGone();
    void SendRequest(const std::string& frame);

    LinkPort& m_link;
    lists::ListView* m_list;
    QPushButton* m_recording;
    QMenu* m_recordingMenu;
};

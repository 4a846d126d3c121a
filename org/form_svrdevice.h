#pragma once
// The service-device page. Its list, dialogs and commands arrive with their own change; until then
// the page is an empty frame that the main frame already drives through the page interface.

#include "lists/list_page.h"

class LinkPort;
class QTableView;

class CFormSvrDevice : public ListPage {
    Q_OBJECT
public:
    explicit CFormSvrDevice(LinkPort& link, QWidget* parent = nullptr);

    void OnChange(const LinkEvent& event) override;
    void ReleaseRecords() override;

private:
    LinkPort& m_link;
    QTableView* m_list;
};

#include "ui/org/form_depart.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "platform/qgbk.h"
#include "resources/text_table.h"
#include "ui/kit/dlg_input.h"
#include "ui/kit/ui_services.h"
#include "ui/org/dlg_dep_add.h"
#include "ui/org/page_support.h"

CFormDepart::CFormDepart(LinkPort& link, QWidget* parent)
    : ListPage(parent),
      m_link(link),
      m_list(new lists::ListView(
          new lists::ListModel(org::MakeColumns(org::kUnitColumnCount, org::UnitColumnHeader,
                                                org::UnitColumnWidth, org::UnitSortKinds()),
                               false),
          QAbstractItemView::ExtendedSelection, this)) {
    setObjectName("formDepart");
    m_list->setObjectName("unitList");
    auto* add = org::MakeButton("addUnit", {"Add unit", "添加单位"}, this);
    auto* modify = org::MakeButton("modifyUnit", {"Modify unit", "修改单位"}, this);
    auto* remove = org::MakeButton("deleteUnit", {"Delete unit", "删除单位"}, this);
    auto* find = org::MakeButton("findUnit", {"Find unit", "查找单位"}, this);
    connect(add, &QPushButton::clicked, this, &CFormDepart::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CFormDepart::OnModify);
    connect(remove, &QPushButton::clicked, this, &CFormDepart::OnDelete);
    connect(find, &QPushButton::clicked, this, &CFormDepart::OnFind);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, modify, remove, find}) buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(buttons);
    layout->addWidget(m_list);
    setFocusProxy(m_list);
}

bool CFormDepart::OnCommand(int id) {
    if (id != res::ID_UNIT_ADD) return false;
    OnAdd();
    return true;
}

void CFormDepart::OnChange(const LinkEvent& event) {
    if (event.message != LinkMessage::WM_UNITS_CHANGED) return;
    switch (event.As<UnitChange>()) {
        case UnitChange::FullList:
            ReloadAll();
            return;
        case UnitChange::Added:
            ShowRow(event.id, true);
            return;
        case UnitChange::Modified:
            ShowRow(event.id, false);
            return;
        // The handler has already taken the unit out of its cache.
        case UnitChange::Deleted:
            Model().Remove(event.id);
            return;
    }
}

void CFormDepart::ReloadAll() {
    std::vector<lists::Row> rows;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        rows = org::UnitRows(data.units, data.users);
    }
    Model().Reset(std::move(rows));
}

void CFormDepart::ShowRow(int id, bool insert) {
    std::optional<lists::Row> row;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // Gone already: its delete is on the way and removes the row.
        if (const UnitRecord* u = data.units.Find(id)) row = org::UnitRow(*u, data.users);
    }
    if (!row) return;
    if (insert)
        Model().InsertTop(std::move(*row));
    else
        Model().Update(std::move(*row));
}

void CFormDepart::ReleaseRecords() {
    Model().Clear();
}

std::vector<org::ExportRow> CFormDepart::ExportTable() const {
    return org::UnitExportTable(Model().Rows());
}

std::optional<UnitRecord> CFormDepart::Find(int id) const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    const UnitRecord* u = data.units.Find(id);
    return u ? std::optional<UnitRecord>(*u) : std::nullopt;
}

std::vector<org::OwnerChoice> CFormDepart::Owners() const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    return org::Level3Owners(data.users);
}

void CFormDepart::ShowGone() {
    org::ShowRefusal(this, org::Refusal{org::kUnitGone, org::kTitleHints});
}

bool CFormDepart::StillCached(int id) {
    if (Find(id)) return true;
    ShowGone();
    return false;
}

void CFormDepart::SendRequest(const std::string& frame) {
    if (!m_link.Send(frame))
        org::ShowRefusal(this, org::Refusal{org::kRequestNotSent, org::kTitleError});
}

void CFormDepart::OnAdd() {
    if (org::ShowRefusal(this, org::CheckUnitAdd(m_link.IsLoggedIn()))) return;
    CDlgDepAdd dialog(Owners(), std::nullopt, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    const org::UnitForm& f = dialog.Result();
    if (!org::OwnerStillCached(m_link, f.owner, true)) {
        org::ShowRefusal(this, org::Refusal{org::kOwnerGone, org::kTitleHints});
        return;
    }
    SendRequest(requests::AddUnit(f.owner, f.name, f.remark));
}

void CFormDepart::OnModify() {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckUnitModify(m_link.IsLoggedIn(), id != 0))) return;
    const std::optional<UnitRecord> unit = Find(id);
    if (!unit) return ShowGone();
    CDlgDepAdd dialog(Owners(), *unit, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    if (!StillCached(id)) return;
    const org::UnitForm& f = dialog.Result();
    SendRequest(requests::ModifyUnit(id, f.name, f.remark));
}

void CFormDepart::OnDelete() {
    const int id = org::FirstSelectedId(*m_list);
    if (org::ShowRefusal(this, org::CheckUnitDelete(m_link.IsLoggedIn(), id != 0))) return;
    const std::optional<UnitRecord> unit = Find(id);
    if (!unit) return ShowGone();
    if (!org::AskToDelete(this, org::UnitDeleteQuestion(unit->name))) return;
    if (!StillCached(id)) return;
    SendRequest(requests::DeleteUnit(id));
}

void CFormDepart::OnFind() {
    CDlgInput dialog(QString::fromUtf8("输入"), true, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    org::ShowFound(*m_list, org::FindUnit(Model().Rows(), platform::toGbk(dialog.Text()),
                                          static_cast<org::FindMode>(dialog.Mode())));
}

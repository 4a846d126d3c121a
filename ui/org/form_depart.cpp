/*
 * Supplies the unit page's traits for COrgRecordPage and instantiates that template once here,
 * matching the extern template in the header. Look names the widgets, buttons, columns and find
 * rule. Find, Rows and Row read the cache's units, with owner names taken from its users. Edit
 * runs the unit dialog, and the two request builders turn its form into frames to send.
 */
#include "ui/org/form_depart.h"

#include "resources/text_table.h"
#include "ui/org/dlg_dep_add.h"

// The explicit instantiation compiles every COrgRecordPage member for units in this file; other
// files see only the extern declaration.
template class COrgRecordPage<org::UnitPage>;

namespace org {

PageLook UnitPage::Look() {
    return {
        .objectName = "formDepart",
        .listName = "unitList",
        .addCommand = res::ID_UNIT_ADD,
        .columns =
            MakeColumns(kUnitColumnCount, UnitColumnHeader, UnitColumnWidth, UnitSortKinds()),
        .add = {"addUnit", {"Add unit", "添加单位"}},
        .modify = {"modifyUnit", {"Modify unit", "修改单位"}},
        .remove = {"deleteUnit", {"Delete unit", "删除单位"}},
        .find = FindCommand{{"findUnit", {"Find unit", "查找单位"}}, FindUnit},
        .gone = kUnitGone,
    };
}

const UnitRecord* UnitPage::Find(const ClientData& data, int id) {
    return data.units.Find(id);
}

std::vector<lists::Row> UnitPage::Rows(const ClientData& data) {
    return UnitRows(data.units, data.users);
}

lists::Row UnitPage::Row(const UnitRecord& unit, const ClientData& data) {
    return UnitRow(unit, data.users);
}

std::optional<UnitForm> UnitPage::Edit(ui::Services& services, LinkPort&,
                                       const std::vector<OwnerChoice>& owners,
                                       std::optional<UnitRecord> unit, QWidget* parent) {
    return EditInDialog<CDlgDepAdd>(services, owners, std::move(unit), parent);
}

std::string UnitPage::AddRequest(const UnitForm& form) {
    return requests::AddUnit(form.owner, form.name, form.remark);
}

std::string UnitPage::ModifyRequest(int id, const UnitForm& form) {
    // A modify frame carries no owner, so the form's owner is used only when adding.
    return requests::ModifyUnit(id, form.name, form.remark);
}

}  // namespace org

CFormDepart::CFormDepart(ui::Services& services, LinkPort& link, QWidget* parent)
    : COrgRecordPage(services, link, parent) {}

std::vector<org::ExportRow> CFormDepart::ExportTable() const {
    return org::UnitExportTable(Model().Rows());
}

#pragma once
// The unit page: every cached unit, and the commands to add, modify, delete and find units.
// Rows change only when the server's notification arrives.

#include <optional>
#include <string>
#include <vector>

#include "core/link/requests.h"
#include "core/org/unit_rules.h"
#include "ui/org/org_record_page.h"

namespace org {

// What the unit page states for COrgRecordPage.
struct UnitPage {
    using Record = UnitRecord;
    using Change = UnitChange;
    using Form = UnitForm;

    static constexpr bool kLevel3Owners = true;
    static constexpr auto CheckAdd = CheckUnitAdd;
    static constexpr auto CheckModify = CheckUnitModify;
    static constexpr auto CheckDelete = CheckUnitDelete;
    static constexpr auto DeleteQuestion = UnitDeleteQuestion;
    static constexpr auto DeleteRequest = requests::DeleteUnit;

    static PageLook Look();
    static const UnitRecord* Find(const ClientData& data, int id);
    static std::vector<lists::Row> Rows(const ClientData& data);
    static lists::Row Row(const UnitRecord& unit, const ClientData& data);
    static std::optional<UnitForm> Edit(ui::Services& services, LinkPort& link,
                                        const std::vector<OwnerChoice>& owners,
                                        std::optional<UnitRecord> unit, QWidget* parent);
    static std::string AddRequest(const UnitForm& form);
    static std::string ModifyRequest(int id, const UnitForm& form);
};

}  // namespace org

extern template class COrgRecordPage<org::UnitPage>;

class CFormDepart : public COrgRecordPage<org::UnitPage> {
    Q_OBJECT
public:
    CFormDepart(ui::Services& services, LinkPort& link, QWidget* parent = nullptr);

    using COrgRecordPageBase::OnFind;

    // The unit export table as the list shows it when read: name and remark of every row,
    // in list order, so a unit added since the last full reload is exported too.
    std::vector<org::ExportRow> ExportTable() const;
};

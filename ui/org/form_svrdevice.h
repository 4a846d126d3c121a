#pragma once
// The service-device page: every cached service device, and the commands to add, modify and
// delete them. No find, no context menu, no sorting. Rows change only when the server's
// notification arrives.

#include <optional>
#include <string>
#include <vector>

#include "core/link/requests.h"
#include "core/org/svrdevice_rules.h"
#include "ui/org/org_record_page.h"

namespace org {

// What the service-device page states for COrgRecordPage.
struct SvrDevicePage {
    using Record = ServiceDeviceRecord;
    using Change = SvrDeviceChange;
    using Form = SvrDeviceForm;

    // Owners of any level.
    static constexpr bool kLevel3Owners = false;
    // None: the add dialog opens without a login check.
    static std::optional<Refusal> CheckAdd(bool loggedIn);
    static constexpr auto CheckModify = CheckSvrDeviceModify;
    static constexpr auto CheckDelete = CheckSvrDeviceDelete;
    static constexpr auto DeleteQuestion = SvrDeviceDeleteQuestion;
    static constexpr auto DeleteRequest = requests::DeleteServiceDevice;

    static PageLook Look();
    static const ServiceDeviceRecord* Find(const ClientData& data, int id);
    static std::vector<lists::Row> Rows(const ClientData& data);
    static lists::Row Row(const ServiceDeviceRecord& device, const ClientData& data);
    static std::optional<SvrDeviceForm> Edit(ui::Services& services, LinkPort& link,
                                             const std::vector<OwnerChoice>& owners,
                                             std::optional<ServiceDeviceRecord> device,
                                             QWidget* parent);
    static std::string AddRequest(const SvrDeviceForm& form);
    static std::string ModifyRequest(int id, const SvrDeviceForm& form);
};

}  // namespace org

extern template class COrgRecordPage<org::SvrDevicePage>;

class CFormSvrDevice : public COrgRecordPage<org::SvrDevicePage> {
    Q_OBJECT
public:
    CFormSvrDevice(ui::Services& services, LinkPort& link, QWidget* parent = nullptr);
};

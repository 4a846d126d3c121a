/*
 * Builds the device page's buttons, filters and list, and keeps the list in step with the shared
 * client cache, which is read only under its lock. Link events reach OnChange. Full lists of
 * users, units and groups refill the filter drop-downs, and a full device list rebuilds every row.
 * Single device changes are gathered in m_pending and applied by a zero-interval single-shot
 * timer, at most kChangesPerPass per pass. Every rebuild through ShowRows drops the queued
 * changes, because it reads the cache as it is now. Actions on many devices are handed to
 * controllers created in BuildControls, and those controllers must exist before SetBulkTimings
 * runs.
 */
#include "ui/devices/form_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "platform/gbk.h"
#include "platform/qgbk.h"
#include "resources/text_table.h"
#include "ui/devices/device_batch_add.h"
#include "ui/devices/device_csv_transfer.h"
#include "ui/devices/device_pair_editor.h"
#include "ui/devices/device_point_call.h"
#include "ui/devices/device_renewal.h"
#include "ui/devices/dlg_dev_add.h"
#include "ui/devices/page_support.h"
#include "ui/kit/dlg_input.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

namespace {

// One column per device column index, with its translated header, its width and its sort kind.
// kinds is indexed by c, so DeviceSortKinds must hold at least kDeviceColumnCount entries, the
// same ones SortRows uses in ShowRows.
std::vector<lists::Column> DeviceColumns() {
    std::vector<lists::Column> columns;
    const auto kinds = devices::DeviceSortKinds();
    for (int c = 0; c < devices::kDeviceColumnCount; ++c)
        columns.push_back({T(devices::DeviceColumnHeader(c)), devices::DeviceColumnWidth(c),
                           kinds[static_cast<std::size_t>(c)]});
    return columns;
}

// The button is parented to the page, so Qt deletes it with the page; the object name lets tests
// and style sheets find it.
QPushButton* Button(const char* objectName, const devices::Text& text, QWidget* parent) {
    auto* b = new QPushButton(T(text), parent);
    b->setObjectName(objectName);
    return b;
}

// A minimum contents length of 10 characters keeps an empty or short drop-down from collapsing,
// while long entries still widen it.
QComboBox* Filter(const char* objectName, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(objectName);
    c->setMinimumContentsLength(10);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

}  // namespace

// Every widget is parented to the page, so Qt owns and deletes them; the list allows one selected
// row at a time.
CFormDevice::CFormDevice(ui::Services& services, LinkPort& link, QWidget* parent)
    : ListPage(parent),
      m_services(services),
      m_link(link),
      m_list(new lists::ListView(new lists::ListModel(DeviceColumns(), true),
                                 QAbstractItemView::SingleSelection, this)),
      m_periodFilter(Filter("periodFilter", this)),
      m_userFilter(Filter("userFilter", this)),
      m_unitFilter(Filter("unitFilter", this)),
      m_groupFilter(Filter("groupFilter", this)),
      m_selectAll(new QCheckBox(T({"Select all", "全选"}), this)),
      m_progress(new QLabel(this)) {
    setObjectName("formDevice");
    m_list->setObjectName("deviceList");
    m_selectAll->setObjectName("selectAll");
    m_progress->setObjectName("renewalProgress");
    BuildControls();
    // The timer fires once per start, after the events already queued. The lambda applies one pass
    // and restarts while changes remain, so 40000 queued changes take three passes (16384, 16384,
    // 7232), with painting and input in between.
    m_applyTimer.setSingleShot(true);
    m_applyTimer.setInterval(0);
    connect(&m_applyTimer, &QTimer::timeout, this, [this] {
        ApplyChanges(m_pending.TakeFront(kChangesPerPass));
        if (!m_pending.Empty()) m_applyTimer.start();
    });
    // SetBulkTimings uses the controllers, so it must come after BuildControls; {} gives the
    // default periods.
    SetBulkTimings({});
}

CFormDevice::~CFormDevice() = default;

void CFormDevice::BuildControls() {
    auto* add = Button("addDevice", {"Add device", "添加设备"}, this);
    auto* modify = Button("modifyDevice", {"Modify device", "修改设备"}, this);
    auto* remove = Button("deleteDevice", {"Delete device", "删除设备"}, this);
    auto* renew = Button("renewDevice", {"Device renewal", "设备续费"}, this);
    auto* batch = Button("batchAdd", {"Batch add", "批量添加"}, this);
    auto* find = Button("findDevice", {"Find device", "查找设备"}, this);
    auto* switchOne =
        Button("switchGroups", {"Device Allocation Switch packets", "设备分配切换分组"}, this);
    auto* switchMany =
        Button("switchGroupsTicked",
               {"Multi-device assignment switch packet", "多设备分配切换分组"}, this);
    auto* pointCall = Button("pointCall", {"Device point call setting", "设备点呼设置"}, this);
    auto* exportButton = Button("exportDevices", {"Export device", "导出设备"}, this);
    auto* showAll = Button("showAll", {"Show all", "显示全部"}, this);
    auto* friends = Button("deviceFriends", {"Device settings friends", "设备设置好友"}, this);
    // Kept so ApplyRoleRule can hide these three buttons for accounts the role rule does not
    // allow.
    m_level3Buttons = {switchOne, switchMany, friends};

    // The controller asks for the ticked ids through this callback when it acts, so it gets the
    // ticks of that moment.
    m_pointCall = std::make_unique<DevicePointCall>(
        m_services, m_link, [this] { return Model().CheckedIds(); }, *this);
    pointCall->setMenu(&m_pointCall->Menu());
    // Room for the menu arrow, which some looks draw over the end of the text.
    pointCall->setMinimumWidth(pointCall->sizeHint().width() + pointCall->fontMetrics().height());

    QPushButton* import = nullptr;
    if (ChineseUi()) {
        // The English layout of the page has no import button.
        import = Button("importDevices", {"Import device", "导入设备"}, this);
        connect(import, &QPushButton::clicked, this, &CFormDevice::OnImport);
    }
    // Buttons of operations that run for a while stay disabled until they end.
    m_renewal = std::make_unique<DeviceRenewal>(m_services, m_link, *renew, *m_progress, *this);
    m_batchAdd = std::make_unique<DeviceBatchAdd>(m_services, m_link, *batch, *this);
    // The CSV controller reads the listed ids on demand. It gets a null import button in the
    // English layout.
    m_csv = std::make_unique<DeviceCsvTransfer>(
        m_services, m_link, [this] { return ListedIds(); }, *exportButton, import, *this);
    m_pairs = std::make_unique<DevicePairEditor>(m_services, m_link, *this);

    connect(add, &QPushButton::clicked, this, &CFormDevice::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CFormDevice::OnModify);
    connect(find, &QPushButton::clicked, this, &CFormDevice::OnFind);
    connect(showAll, &QPushButton::clicked, this, &CFormDevice::OnShowAll);
    connect(exportButton, &QPushButton::clicked, this, &CFormDevice::OnExport);
    connect(remove, &QPushButton::clicked, this, &CFormDevice::OnDelete);
    connect(renew, &QPushButton::clicked, this, &CFormDevice::OnRenew);
    connect(batch, &QPushButton::clicked, this, &CFormDevice::OnBatchAdd);
    connect(switchOne, &QPushButton::clicked, this, &CFormDevice::OnSwitchGroups);
    connect(switchMany, &QPushButton::clicked, this, &CFormDevice::OnSwitchGroupsTicked);
    connect(friends, &QPushButton::clicked, this, &CFormDevice::OnFriends);
    connect(m_selectAll, &QCheckBox::clicked, this, &CFormDevice::OnSelectAll);
    connect(m_userFilter, &QComboBox::activated, this, &CFormDevice::ChooseUser);
    connect(m_unitFilter, &QComboBox::activated, this, &CFormDevice::ChooseUnit);
    connect(m_groupFilter, &QComboBox::activated, this, &CFormDevice::ChooseGroup);
    // Runs on every pick, the same entry again included.
    connect(m_periodFilter, &QComboBox::activated, this, &CFormDevice::ChoosePeriod);

    // Each period entry carries its own index as item data, which ChoosePeriod hands to
    // WithinPeriod. Index -1 leaves the drop-down showing no choice.
    for (int n = 0; n < devices::kPeriodEntryCount; ++n)
        m_periodFilter->addItem(QString::fromStdString(devices::PeriodEntryText(n, ChineseUi())),
                                n);
    m_periodFilter->setCurrentIndex(-1);

    // The page has three rows of controls above the list: commands, then bulk actions with select
    // all and the renewal progress, then the labelled filters.
    auto* commands = new QHBoxLayout;
    for (QPushButton* b : {add, modify, remove, renew, batch, find, showAll, exportButton})
        commands->addWidget(b);
    if (import) commands->addWidget(import);
    commands->addStretch();
    auto* bulk = new QHBoxLayout;
    for (QPushButton* b : {switchOne, switchMany, pointCall, friends}) bulk->addWidget(b);
    bulk->addWidget(m_selectAll);
    bulk->addWidget(m_progress);
    bulk->addStretch();
    auto* filters = new QHBoxLayout;
    const std::pair<devices::Text, QComboBox*> labelled[] = {
        {{"Service period filter:", "服务期过滤："}, m_periodFilter},
        {{"User name filter:", "用户名过滤："}, m_userFilter},
        {{"Unit name filter:", "单位名过滤："}, m_unitFilter},
        {{"Group filter：", "分组名过滤："}, m_groupFilter},
    };
    for (const auto& [text, combo] : labelled) {
        auto* label = new QLabel(T(text), this);
        label->setBuddy(combo);
        filters->addWidget(label);
        // Stretch factor 1 lets the four drop-downs share the spare width equally.
        filters->addWidget(combo, 1);
    }
    filters->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(commands);
    layout->addLayout(bulk);
    layout->addLayout(filters);
    layout->addWidget(m_list);
    // Focus given to the page goes to the list.
    setFocusProxy(m_list);
}

// Only the add and find command ids are handled here. Any other id returns false so the caller can
// route it elsewhere.
bool CFormDevice::OnCommand(int id) {
    switch (id) {
        case res::ID_DEVICE_ADD:
            OnAdd();
            return true;
        case res::ID_DEVICE_FIND:
            OnFind();
            return true;
        default:
            return false;
    }
}

void CFormDevice::OnChange(const LinkEvent& event) {
    // The CSV controller sees every event first, whatever its kind.
    m_csv->OnEvent(event);
    const ClientData& data = m_link.Data();
    switch (event.message) {
        case LinkMessage::WM_USERS_CHANGED:
            // Filters are refilled only on a full list, not on single changes. Entries are copied
            // under the lock, and the drop-down is filled after the lock is released, so no widget
            // work runs under it.
            if (event.As<UserChange>() == UserChange::FullList) {
                std::vector<devices::Choice> entries;
                {
                    auto lock = data.Lock();
                    entries = devices::UserFilterEntries(data.users);
                }
                FillFilter(*m_userFilter, entries);
            }
            return;
        case LinkMessage::WM_UNITS_CHANGED:
            if (event.As<UnitChange>() == UnitChange::FullList) {
                std::vector<devices::Choice> entries;
                {
                    auto lock = data.Lock();
                    entries = devices::UnitFilterEntries(data.units);
                }
                FillFilter(*m_unitFilter, entries);
            }
            return;
        case LinkMessage::WM_GROUPS_CHANGED:
            if (event.As<GroupChange>() == GroupChange::FullList) {
                std::vector<devices::Choice> entries;
                {
                    auto lock = data.Lock();
                    entries = devices::GroupFilterEntries(data.groups);
                }
                FillFilter(*m_groupFilter, entries);
            }
            return;
        case LinkMessage::WM_LOG_LINE:
            // An error reply names no request: a batch add waiting for answers takes it
            // first, a renewal otherwise.
            if (event.serverError) {
                // The server's error text is GBK and is converted to UTF-8 before a controller
                // keeps it.
                const std::string reason = platform::gbkToUtf8(event.errorText);
                if (!m_batchAdd->TakeRefusal(reason)) m_renewal->TakeRefusal(reason);
            }
            return;
        case LinkMessage::WM_DEVICES_CHANGED:
            // Added and renewed ids go to their controllers first. A full list rebuilds
            // everything. Every other kind, added and renewed included, is queued, and the timer
            // is started only when idle so a burst shares one pass.
            if (event.As<DeviceChange>() == DeviceChange::Added) m_batchAdd->OnAdded(event.id);
            if (event.As<DeviceChange>() == DeviceChange::Renewed) m_renewal->OnRenewed(event.id);
            if (event.As<DeviceChange>() == DeviceChange::FullList) {
                ReloadAll();
                return;
            }
            m_pending.Add(event.As<DeviceChange>(), event.id);
            if (!m_applyTimer.isActive()) m_applyTimer.start();
            return;
        default:
            return;
    }
}

// The controllers stop first. The queue and the timer are dropped before the model empties, so no
// pass runs on cleared rows. The period drop-down keeps its fixed entries and only loses its
// choice.
void CFormDevice::ReleaseRecords() {
    m_csv->Stop();
    m_renewal->Stop();
    m_batchAdd->Stop();
    m_pending.Clear();
    m_applyTimer.stop();
    Model().Clear();
    for (QComboBox* filter : {m_userFilter, m_unitFilter, m_groupFilter}) filter->clear();
    m_periodFilter->setCurrentIndex(-1);
}

// Names are GBK and are decoded for display. Each item's data is the record id, which the Choose
// methods read back; index -1 leaves nothing chosen.
void CFormDevice::FillFilter(QComboBox& filter, const std::vector<devices::Choice>& entries) {
    filter.clear();
    for (const devices::Choice& c : entries) filter.addItem(platform::fromGbk(c.name), c.id);
    filter.setCurrentIndex(-1);
}

// The test runs on each record under the lock, and the rows come back as copies, so the caller
// uses them after the lock is released.
std::vector<lists::Row> CFormDevice::Rows(const devices::DeviceTest& keep) const {
    const ClientData& data = m_link.Data();
    auto lock = data.Lock();
    return devices::DeviceRows(data.devices, data.deviceTypes, ChineseUi(), keep);
}

void CFormDevice::ShowRows(std::vector<lists::Row> rows) {
    // A rebuild reads the cache as it is now: events still waiting are part of it already.
    m_pending.Clear();
    m_applyTimer.stop();
    lists::ListModel& model = Model();
    // The header still shows the order of the last click, so the new rows follow it.
    if (model.SortColumn() >= 0)
        lists::SortRows(rows, devices::DeviceSortKinds(), model.SortColumn(),
                        model.SortDirection() == Qt::AscendingOrder);
    model.Reset(std::move(rows));
}

// A snapshot of the shown ids in model order, taken when the CSV controller asks for it.
std::vector<int> CFormDevice::ListedIds() const {
    std::vector<int> ids;
    ids.reserve(Model().Rows().size());
    for (const lists::Row& row : Model().Rows()) ids.push_back(row.id);
    return ids;
}

// Rows are walked in model order, and each tick is cleared as its id is collected.
std::vector<int> CFormDevice::TakeTicked() {
    lists::ListModel& model = Model();
    std::vector<int> ticked;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!model.RowAt(row).checked) continue;
        ticked.push_back(model.IdAt(row));
        model.SetChecked(row, false);
    }
    return ticked;
}

// Accounts the rule keeps return at once. Nothing in this file shows the buttons again once they
// are hidden.
void CFormDevice::ApplyRoleRule() {
    if (devices::KeepsLevel3Buttons(m_link.OwnAccount().level)) return;
    for (QPushButton* b : m_level3Buttons) b->hide();
}

// Every cached device that Rows lets through, put in the order of the last header click.
void CFormDevice::ReloadAll() {
    ApplyRoleRule();
    ShowRows(Rows({}));
}

// Only devices that MatchesFilter accepts for this kind and id are kept.
void CFormDevice::Rebuild(devices::FilterKind kind, int id) {
    ApplyRoleRule();
    ShowRows(
        Rows([kind, id](const DeviceRecord& d) { return devices::MatchesFilter(d, kind, id); }));
}

void CFormDevice::ChooseUser(int index) {
    // The index is checked because tests call this directly. Setting the combo makes a call from
    // code show the same choice as a click.
    if (index < 0 || index >= m_userFilter->count()) return;
    m_userFilter->setCurrentIndex(index);
    const int user = m_userFilter->itemData(index).toInt();
    Rebuild(devices::FilterKind::User, user);
    // After a user choice, the unit and group drop-downs are refilled with that user's entries
    // only, which also clears their current choice.
    std::vector<devices::Choice> units, groups;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        units = devices::UnitFilterEntries(data.units, user);
        groups = devices::GroupFilterEntries(data.groups, user);
    }
    FillFilter(*m_unitFilter, units);
    FillFilter(*m_groupFilter, groups);
}

void CFormDevice::ChooseUnit(int index) {
    // Out-of-range indexes are ignored, as in ChooseUser.
    if (index < 0 || index >= m_unitFilter->count()) return;
    m_unitFilter->setCurrentIndex(index);
    Rebuild(devices::FilterKind::Unit, m_unitFilter->itemData(index).toInt());
}

void CFormDevice::ChooseGroup(int index) {
    if (index < 0 || index >= m_groupFilter->count()) return;
    m_groupFilter->setCurrentIndex(index);
    Rebuild(devices::FilterKind::Group, m_groupFilter->itemData(index).toInt());
}

void CFormDevice::ChoosePeriod(int index) {
    // Index -1, or a stale index from a test, does nothing.
    if (index < 0 || index >= m_periodFilter->count()) return;
    m_periodFilter->setCurrentIndex(index);
    const int n = m_periodFilter->itemData(index).toInt();
    // Today is read once before the scan, so every device is judged against the same date.
    const devices::Date today = devices::Today(m_services);
    ShowRows(
        Rows([n, today](const DeviceRecord& d) { return devices::WithinPeriod(d, n, today); }));
}

// All four choices are cleared, then the rows are rebuilt with the User kind and id 0.
void CFormDevice::OnShowAll() {
    // The entries stay: a unit or group filter narrowed by a user choice stays narrowed.
    for (QComboBox* filter : {m_periodFilter, m_userFilter, m_unitFilter, m_groupFilter})
        filter->setCurrentIndex(-1);
    Rebuild(devices::FilterKind::User, 0);
}

// Ticks or unticks every row in one call on the model.
void CFormDevice::OnSelectAll(bool checked) {
    Model().SetAllChecked(checked);
}

void CFormDevice::OnFind() {
    CDlgInput dialog(m_services, QString::fromUtf8("输入"), true, this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    // The text is converted to GBK, the encoding the cached names are decoded from in FillFilter.
    // The dialog's mode number is cast directly to FindMode.
    const std::string text = platform::toGbk(dialog.Text());
    const auto mode = static_cast<devices::FindMode>(dialog.Mode());
    std::vector<lists::Row> rows =
        Rows([&](const DeviceRecord& d) { return devices::MatchesFind(d, text, mode); });
    // No match: the list stays empty, without a message.
    if (!rows.empty()) ApplyRoleRule();
    ShowRows(std::move(rows));
}

// Lets callers that cannot wait for the timer apply the queue now, in the same passes the timer
// would run.
void CFormDevice::ApplyPendingChanges() {
    m_applyTimer.stop();
    while (!m_pending.Empty()) ApplyChanges(m_pending.TakeFront(kChangesPerPass));
}

// Resolve is told which ids have a row now, and from that it splits the batch into remove, update
// and insertTop.
void CFormDevice::ApplyChanges(const devices::ChangeBatch& batch) {
    if (batch.Empty()) return;
    lists::ListModel& model = Model();
    const devices::ChangePlan plan = batch.Resolve([&](int id) { return model.RowOf(id) >= 0; });
    // Rows are built under the lock, and the model changes only after the lock is released.
    // Removals come first, then updates in place, then new rows at the top.
    std::vector<lists::Row> updates, inserts;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        const bool chinese = ChineseUi();
        // A record already gone has its delete still waiting, which takes the row away.
        for (int id : plan.update)
            if (const DeviceRecord* d = data.devices.Find(id))
                updates.push_back(devices::DeviceRow(*d, data.deviceTypes, chinese));
        for (int id : plan.insertTop)
            if (const DeviceRecord* d = data.devices.Find(id))
                inserts.push_back(devices::DeviceRow(*d, data.deviceTypes, chinese));
    }
    if (!plan.remove.empty()) RemoveRows(plan.remove);
    for (lists::Row& row : updates) model.Update(std::move(row));
    if (!inserts.empty()) model.InsertTop(std::move(inserts));
}

// A selected id or top id of 0 means no row, and nothing is restored for it.
void CFormDevice::RemoveRows(const std::vector<int>& ids) {
    // Many scattered rows go in one reset of the model: the selected row and the row at the
    // top of the view are put back where they were.
    lists::ListModel& model = Model();
    const int selected = m_list->SelectedId();
    const QModelIndex top = m_list->indexAt(QPoint(0, 0));
    const int topId = top.isValid() ? model.IdAt(top.row()) : 0;
    model.Remove(ids);
    // The selection is set again only when its row survived and the view lost it during the reset.
    if (const int row = model.RowOf(selected);
        selected != 0 && row >= 0 && m_list->SelectedId() != selected)
        m_list->selectionModel()->setCurrentIndex(
            model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const int row = model.RowOf(topId); topId != 0 && row >= 0)
        m_list->scrollTo(model.index(row, 0), QAbstractItemView::PositionAtTop);
}

// The refusal is shown over this page through the services.
bool CFormDevice::Refuse(const std::optional<devices::Refusal>& refusal) {
    return devices::ShowRefusal(m_services, this, refusal);
}

namespace {

// The checker takes the lock on each check, so it judges the form against the cache as it is then.
// It keeps a reference to the link, so it must not outlive it.
CDlgDevAdd::Checker CheckerFor(LinkPort& link, devices::FormMode mode) {
    return [&link, mode = std::move(mode)](devices::DeviceForm& form) {
        const ClientData& data = link.Data();
        auto lock = data.Lock();
        return devices::CheckOk(form, mode, data.devices);
    };
}

}  // namespace

// Choices are copied under the lock before the dialog opens, so the lock is never held while the
// dialog waits.
void CFormDevice::OnAdd() {
    if (Refuse(devices::CheckAdd(m_link.IsLoggedIn()))) return;
    devices::DialogChoices choices;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        choices = devices::ChoicesFrom(data);
    }
    devices::FormMode mode;
    mode.ownLevel = m_link.OwnAccount().level;
    // With no device copy, the dialog starts empty; the checker is built from this mode with only
    // the own level set.
    CDlgDevAdd dialog(m_services, std::move(choices), std::nullopt, CheckerFor(m_link, mode),
                      m_services.now().date(), this);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    devices::SendOrSay(
        m_services, m_link, this,
        requests::AddDevice(devices::AddRequestFields(dialog.Result(), dialog.Dates())));
}

// The copy is taken before the login check. An id of 0 finds nothing, and CheckModify then refuses
// it.
void CFormDevice::OnModify() {
    const int id = m_list->SelectedId();
    std::optional<devices::DeviceCopy> copy;
    devices::DialogChoices choices;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = id ? data.devices.Find(id) : nullptr)
            copy = devices::CopyOf(*d);
        choices = devices::ChoicesFrom(data);
    }
    if (Refuse(devices::CheckModify(m_link.IsLoggedIn(), id != 0))) return;
    // The row is still shown while its delete waits for the next pass.
    if (!copy) {
        Refuse(devices::Refusal{devices::kDeviceGone, devices::kTitleHints});
        return;
    }
    devices::FormMode mode;
    mode.modify = true;
    mode.serial = copy->form.serial;
    mode.name = copy->form.name;
    mode.ownLevel = m_link.OwnAccount().level;
    CDlgDevAdd dialog(m_services, std::move(choices), copy, CheckerFor(m_link, mode),
                      m_services.now().date(), this);
    // The record is looked up again after the dialog, since it may have been deleted while the
    // dialog was open. The request is sent only when it still exists.
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (!data.devices.Find(copy->id)) copy.reset();
    }
    if (!copy) {
        Refuse(devices::Refusal{devices::kDeviceGone, devices::kTitleHints});
        return;
    }
    devices::SendOrSay(
        m_services, m_link, this,
        requests::ModifyDevice(copy->id, devices::ModifyRequestFields(dialog.Result())));
}

// CheckDelete refuses when logged out or when the tick count is outside its limits. A failed send
// does not stop the rest; one box reports failures after the loop.
void CFormDevice::OnDelete() {
    const std::vector<int> ticked = Model().CheckedIds();
    if (Refuse(devices::CheckDelete(m_link.IsLoggedIn(), ticked.size()))) return;
    const devices::Question q = devices::DeleteQuestion(ticked.size());
    if (m_services.showMessage(this, ui::Services::Icon::Question, T(q.title), T(q.message),
                               true) != QMessageBox::Ok)
        return;
    // The ticks stay; rows go when the server's delete notifications arrive.
    std::size_t notSent = 0;
    for (int id : devices::DeleteTargets(ticked))
        if (!m_link.Send(requests::DeleteDevice(id))) ++notSent;
    if (notSent) Refuse(devices::Refusal{devices::kNotSent, devices::kTitleError});
}

// The actions on many devices run in their controllers.

void CFormDevice::SetBulkTimings(const BulkTimings& t) {
    // Each controller keeps its own copy of the periods. answerWaitMs is shared by renewal, batch
    // add and import.
    m_renewal->SetTimings(t.pumpMs, t.progressMs, t.answerWaitMs);
    m_batchAdd->SetAnswerWait(t.answerWaitMs);
    m_csv->SetImportTimings(t.importPauseMs, t.answerWaitMs);
}

void CFormDevice::OnRenew() {
    // Ticks are taken only when a renewal can start: the running one keeps its queue.
    if (m_renewal->Running()) return;
    // TakeTicked clears the ticks as it hands them to the renewal.
    m_renewal->Start(TakeTicked());
}

bool CFormDevice::RenewalRunning() const {
    return m_renewal->Running();
}

// The page's timer entry points just forward to the renewal controller.
void CFormDevice::PumpRenewals() {
    m_renewal->Pump();
}

void CFormDevice::ShowRenewalProgress() {
    m_renewal->ShowProgress();
}

void CFormDevice::OnBatchAdd() {
    m_batchAdd->Start();
}

bool CFormDevice::BatchRunning() const {
    return m_batchAdd->Running();
}

// Export and import run inside the CSV controller. RunningExport and RunningImport return whatever
// job it reports.
void CFormDevice::OnExport() {
    m_csv->Export();
}

ExportJob* CFormDevice::RunningExport() const {
    return m_csv->RunningExport();
}

void CFormDevice::OnImport() {
    m_csv->Import();
}

ImportJob* CFormDevice::RunningImport() const {
    return m_csv->RunningImport();
}

void CFormDevice::OnPointCall(bool on) {
    m_pointCall->Set(on);
}

QMenu& CFormDevice::PointCallMenu() const {
    return m_pointCall->Menu();
}

// The selected id is passed as it is, 0 included, and the pair editor decides what to do with it.
void CFormDevice::OnSwitchGroups() {
    m_pairs->SwitchGroups(m_list->SelectedId());
}

void CFormDevice::OnSwitchGroupsTicked() {
    m_pairs->SwitchGroupsOfTicked(Model().CheckedIds());
}

void CFormDevice::OnFriends() {
    m_pairs->Friends(m_list->SelectedId());
}

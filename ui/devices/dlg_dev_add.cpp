/*
 * Builds the device edit dialog and turns its widgets into a devices::DeviceForm. Without a copy,
 * the type and owner lists start at their first entries. With a copy, the fields are filled from
 * the copy's form and the owner list is disabled. The copy's own type, owner, unit and group stay
 * selectable even when the given choices lack them. The unit and group lists are rebuilt from the
 * chosen owner whenever the owner changes. OK reads the widgets, passes the form to the checker,
 * and keeps the form as the result only when the checker returns nullopt.
 */
#include "ui/devices/dlg_dev_add.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "platform/qgbk.h"
#include "ui/kit/gbk_validator.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

namespace {

// The serial box turns typed letters to upper case (as devices::UpperSerial does to the
// command line's serial) and holds at most its limit of GBK bytes.
class SerialValidator : public ui::GbkLengthValidator {
public:
    using ui::GbkLengthValidator::GbkLengthValidator;
    State validate(QString& input, int& pos) const override {
        // The letters are upper-cased in place before the byte count is taken, so the length is
        // measured on the text as it will be shown; only ASCII a to z are changed.
        for (QChar& c : input)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
        return ui::GbkLengthValidator::validate(input, pos);
    }
};

// Signals are blocked while the list is rebuilt, so clearing and refilling it emits no index
// change. Each item carries its id as user data for ChosenId. The first entry is chosen, or none
// when the list is empty.
void Fill(QComboBox& list, const std::vector<devices::Choice>& entries) {
    const QSignalBlocker block(&list);
    list.clear();
    for (const devices::Choice& c : entries) list.addItem(platform::fromGbk(c.name), c.id);
    list.setCurrentIndex(list.count() > 0 ? 0 : -1);
}

// The device's own entry; none when the device has none (id 0), so OK asks for one
// instead of taking the first entry unseen.
void Select(QComboBox& list, int id) {
    // findData gives -1 for an id that is not in the list, so an unknown id also leaves nothing
    // chosen, just as id 0 does.
    list.setCurrentIndex(id != 0 ? list.findData(id) : -1);
}

// Returns 0 when nothing is chosen, the same value Select treats as no entry, so an empty or
// unselected list puts 0 into the form.
int ChosenId(const QComboBox& list) {
    return list.currentIndex() >= 0 ? list.currentData().toInt() : 0;
}

}  // namespace

CDlgDevAdd::CDlgDevAdd(ui::Services& services, devices::DialogChoices choices,
                       std::optional<devices::DeviceCopy> copy, Checker check, QDate today,
                       QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_choices(std::move(choices)),
      m_copy(std::move(copy)),
      m_check(std::move(check)),
      m_today(today),
      m_name(new QLineEdit(this)),
      m_serial(new QLineEdit(this)),
      m_sim(new QLineEdit(this)),
      m_inner(new QLineEdit(this)),
      m_remark(new QPlainTextEdit(this)),
      m_type(new QComboBox(this)),
      m_owner(new QComboBox(this)),
      m_unit(new QComboBox(this)),
      m_group(new QComboBox(this)) {
    setObjectName("dlgDevAdd");
    setWindowTitle(T({"Device edit", "设备编辑"}));
    m_name->setObjectName("deviceName");
    m_serial->setObjectName("deviceSerial");
    m_sim->setObjectName("deviceSim");
    m_inner->setObjectName("deviceInnerName");
    m_remark->setObjectName("deviceRemark");
    m_type->setObjectName("deviceType");
    m_owner->setObjectName("deviceOwner");
    m_unit->setObjectName("deviceUnit");
    m_group->setObjectName("deviceGroup");

    // The limits are byte counts of type size_t, while the validators take an int.
    const auto bytes = [](std::size_t n) { return static_cast<int>(n); };
    m_name->setValidator(new ui::GbkLengthValidator(bytes(devices::kNameLimit), m_name));
    m_serial->setValidator(new SerialValidator(bytes(devices::kSerialLimit), m_serial));
    // Only digits are accepted, up to kSimLimit of them; the pattern also allows an empty box.
    m_sim->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[0-9]{0,%1}").arg(devices::kSimLimit)), m_sim));
    m_inner->setValidator(new ui::GbkLengthValidator(bytes(devices::kInnerNameLimit), m_inner));
    m_remark->setTabChangesFocus(true);
    // The box is three text lines high, plus 12 pixels for its frame and margins.
    m_remark->setFixedHeight(m_remark->fontMetrics().height() * 3 + 12);
    // A QPlainTextEdit takes no validator, so the byte limit is enforced after each change
    // instead.
    connect(m_remark, &QPlainTextEdit::textChanged, this, &CDlgDevAdd::LimitRemark);

    if (!m_copy) {
        Fill(*m_type, m_choices.types);
        Fill(*m_owner, m_choices.owners);
    } else {
        const devices::DeviceForm& f = m_copy->form;
        m_name->setText(platform::fromGbk(f.name));
        m_serial->setText(platform::fromGbk(f.serial));
        m_sim->setText(platform::fromGbk(f.sim));
        m_inner->setText(platform::fromGbk(f.innerName));
        m_remark->setPlainText(platform::fromGbk(f.remark));
        // The owner cannot be changed by the user in modify mode, so the copy's own unit and group
        // branch of FillUnitsAndGroups is the one that applies there.
        m_owner->setEnabled(false);
        // The device's own type and owner stay chosen even when the lists lack them, so a
        // change of the remark alone never moves the device.
        Fill(*m_type, devices::WithOwnEntry(m_choices.types, f.type, {}));
        Select(*m_type, f.type);
        Fill(*m_owner, devices::WithOwnEntry(m_choices.owners, f.owner, m_copy->ownerName));
        Select(*m_owner, f.owner);
    }
    // This must run after the owner list is filled, because it reads the chosen owner. It is
    // connected only afterwards, so the Select call on the owner list does not rebuild the lists a
    // second time.
    FillUnitsAndGroups();
    connect(m_owner, &QComboBox::currentIndexChanged, this, &CDlgDevAdd::FillUnitsAndGroups);

    auto* form = new QFormLayout;
    form->addRow(T({"Device name", "设备名称"}), m_name);
    form->addRow(T({"Device SN", "设备序号"}), m_serial);
    form->addRow(T({"SIM Number", "SIM卡号"}), m_sim);
    form->addRow(T({"Inner number", "内部编号"}), m_inner);
    form->addRow(T({"Device type", "设备型号"}), m_type);
    form->addRow(T({"Affiliated users", "所属用户"}), m_owner);
    form->addRow(T({"Affiliated unit", "所属单位"}), m_unit);
    form->addRow(T({"Affiliated group", "所属分组"}), m_group);
    form->addRow(T({"Remark", "备注"}), m_remark);
    auto* note = new QLabel(
        T({"Note: The device can only belong to Level 3 users", "注:设备只能属于三级用户"}), this);
    note->setObjectName("note");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T({"OK", "确定"}));
    buttons->button(QDialogButtonBox::Cancel)->setText(T({"Cancel", "取消"}));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgDevAdd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgDevAdd::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

void CDlgDevAdd::FillUnitsAndGroups() {
    const int owner = ChosenId(*m_owner);
    std::vector<devices::Choice> units = m_choices.UnitsOf(owner);
    std::vector<devices::Choice> groups = m_choices.GroupsOf(owner);
    // The copy's unit and group are added back only while its own owner is chosen. With any other
    // owner, only that owner's entries appear, and Fill picks the first one.
    if (m_copy && owner == m_copy->form.owner) {
        units = devices::WithOwnEntry(std::move(units), m_copy->form.unit, m_copy->unitName);
        groups = devices::WithOwnEntry(std::move(groups), m_copy->form.group, m_copy->groupName);
    }
    Fill(*m_unit, units);
    Fill(*m_group, groups);
    // Select overrides Fill's default of the first entry. A copy whose unit is 0 therefore shows
    // no unit, and OK asks for one.
    if (m_copy && owner == m_copy->form.owner) {
        Select(*m_unit, m_copy->form.unit);
        Select(*m_group, m_copy->form.group);
    }
}

void CDlgDevAdd::LimitRemark() {
    const QString text = m_remark->toPlainText();
    if (platform::gbkLength(text) <= devices::kRemarkLimit) return;
    // Typing past the limit is refused, as in the one-line edits.
    QString cut = text;
    // A parentless validator is built only for its fixup, which is applied to a copy of the text
    // using the remark's limit.
    ui::GbkLengthValidator(static_cast<int>(devices::kRemarkLimit), nullptr).fixup(cut);
    // Without the blocker, setPlainText would emit textChanged and re-enter this method.
    const QSignalBlocker block(m_remark);
    m_remark->setPlainText(cut);
    // setPlainText leaves the cursor at the start, so it is moved to the end, where typing
    // continues.
    m_remark->moveCursor(QTextCursor::End);
}

// The texts are converted to GBK untrimmed; any trimming is left to the checker, which gets the
// form by reference.
devices::DeviceForm CDlgDevAdd::Form() const {
    devices::DeviceForm f;
    f.name = platform::toGbk(m_name->text());
    f.serial = platform::toGbk(m_serial->text());
    f.sim = platform::toGbk(m_sim->text());
    f.innerName = platform::toGbk(m_inner->text());
    f.remark = platform::toGbk(m_remark->toPlainText());
    f.type = ChosenId(*m_type);
    f.owner = ChosenId(*m_owner);
    f.unit = ChosenId(*m_unit);
    f.group = ChosenId(*m_group);
    return f;
}

devices::AddDates CDlgDevAdd::Dates() const {
    // Passes today's year, month and day. The pay time and the service expiry both follow from
    // this one date.
    return devices::DatesOfAdd({m_today.year(), m_today.month(), m_today.day()});
}

void CDlgDevAdd::accept() {
    devices::DeviceForm form = Form();
    // With no checker, every form passes. Trims the checker makes land in `form`, which is what
    // gets stored.
    if (const auto refusal = m_check ? m_check(form) : std::nullopt) {
        m_services.showMessage(this, ui::Services::Icon::None, T(refusal->title),
                               T(refusal->message));
        // Returning without QDialog::accept keeps the dialog open with the user's own text.
        return;
    }
    // The fields show what is sent.
    m_name->setText(platform::fromGbk(form.name));
    m_serial->setText(platform::fromGbk(form.serial));
    m_sim->setText(platform::fromGbk(form.sim));
    m_inner->setText(platform::fromGbk(form.innerName));
    // Before OK succeeds, Result holds a default-constructed form.
    m_result = std::move(form);
    QDialog::accept();
}

/*
 * Shows two lists side by side with four move buttons between them. Every move is made on the
 * m_lists copy by a devices function taking the dialog's kind and lookup. Show then rebuilds both
 * widgets from m_lists, so the widgets hold nothing but the current row. Moving by double-click is
 * wired only for switching groups. The two subclasses supply only their kind, texts and object
 * name.
 */
#include "ui/devices/dlg_pair_lists.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qgbk.h"
#include "ui/kit/texts.h"

using ui::T;

namespace {

// Each list sits in a titled group box added with stretch 1. The two lists share the row's width
// equally, while the button column, added without stretch, takes only what it needs.
QListWidget* Framed(const char* name, const devices::Text& title, QWidget* parent,
                    QBoxLayout& into) {
    auto* box = new QGroupBox(T(title), parent);
    auto* list = new QListWidget(box);
    list->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(list);
    into.addWidget(box, 1);
    return list;
}

}  // namespace

CDlgPairLists::CDlgPairLists(devices::PairKind kind, devices::PairLists lists,
                             devices::PairLookup lookup, const Texts& texts, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_lists(std::move(lists)), m_lookup(std::move(lookup)) {
    setWindowTitle(T(texts.title));
    auto* row = new QHBoxLayout;
    m_left = Framed("leftList", texts.left, this, *row);
    auto* buttons = new QVBoxLayout;
    // Each button's text is paired with its slot. `names` gives the object names in the same
    // order, and n walks both arrays together.
    const std::pair<devices::Text, void (CDlgPairLists::*)()> moves[] = {
        {{"Add->", "添加->"}, &CDlgPairLists::OnAdd},
        {{"Add all->>", "全部添加->>"}, &CDlgPairLists::OnAddAll},
        {{"<-Delete", "<-删除"}, &CDlgPairLists::OnRemove},
        {{"<<-Delete all", "<<-全部删除"}, &CDlgPairLists::OnRemoveAll},
    };
    const char* names[] = {"add", "addAll", "remove", "removeAll"};
    int n = 0;
    // Stretches above and below the buttons centre them vertically.
    buttons->addStretch();
    for (const auto& [text, slot] : moves) {
        auto* b = new QPushButton(T(text), this);
        b->setObjectName(names[n++]);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    m_right = Framed("rightList", texts.right, this, *row);
    // Double-clicking a left item adds it, and double-clicking a right item removes it, through
    // the same slots as the buttons.
    if (kind == devices::PairKind::SwitchGroups) {
        connect(m_left, &QListWidget::itemDoubleClicked, this, &CDlgPairLists::OnAdd);
        connect(m_right, &QListWidget::itemDoubleClicked, this, &CDlgPairLists::OnRemove);
    }
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok->button(QDialogButtonBox::Ok)->setText(T({"OK", "确定"}));
    ok->button(QDialogButtonBox::Cancel)->setText(T({"Cancel", "取消"}));
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ok, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(new QLabel(T(texts.note), this));
    layout->addWidget(ok);
    resize(620, 420);
    // The first fill selects no row in either list.
    Show(-1, -1);
}

// Rebuilds both widgets from m_lists, with each item's id stored under Qt::UserRole. A row is
// selected only when it is in range, so -1 or a row past the end leaves nothing selected.
void CDlgPairLists::Show(int leftRow, int rightRow) {
    const auto fill = [](QListWidget& list, const std::vector<devices::Choice>& entries, int row) {
        list.clear();
        for (const devices::Choice& c : entries) {
            auto* item = new QListWidgetItem(platform::fromGbk(c.name), &list);
            item->setData(Qt::UserRole, c.id);
        }
        if (row >= 0 && row < list.count()) list.setCurrentRow(row);
    };
    fill(*m_left, m_lists.left, leftRow);
    fill(*m_right, m_lists.right, rightRow);
}

void CDlgPairLists::OnAdd() {
    const int row = m_left->currentRow();
    // currentRow is -1 when nothing is selected, and then nothing moves.
    if (row < 0) return;
    devices::AddOne(m_lists, static_cast<std::size_t>(row), m_kind, m_lookup);
    // For friends, the left list's first row is selected after an add, so the next click of Add
    // moves the new first entry. Other kinds leave nothing selected.
    Show(m_kind == devices::PairKind::Friends ? 0 : -1, -1);
}

void CDlgPairLists::OnAddAll() {
    devices::AddAll(m_lists, m_kind, m_lookup);
    Show(-1, -1);
}

void CDlgPairLists::OnRemove() {
    const int row = m_right->currentRow();
    if (row < 0) return;
    devices::RemoveOne(m_lists, static_cast<std::size_t>(row), m_lookup);
    // The same as for an add, on the right list: friends get its first row selected, so repeated
    // removes need no new selection.
    Show(-1, m_kind == devices::PairKind::Friends ? 0 : -1);
}

void CDlgPairLists::OnRemoveAll() {
    devices::RemoveAll(m_lists, m_lookup);
    Show(-1, -1);
}

CDlgDevSetGroups::CDlgDevSetGroups(devices::PairLists lists, devices::PairLookup lookup,
                                   QWidget* parent)
    : CDlgPairLists(
          devices::PairKind::SwitchGroups, std::move(lists), std::move(lookup),
          {{"Device settings switching grouping", "设备设置切换分组"},
           {"Group list", "分组列表"},
           {"Device grouping list", "设备分组列表"},
           {"Set toggling grouping so that the unit can switch itself between these "
            "groups n This feature is currently only used to configure handoff group "
            "switching \n Do not configure this configuration onboard",
            "设置切换分组，设备可以自己在这些分组间切换\n此功能目前只用于为手持机配置切换分组\n"
            "不要对车载设置进行此配置"}},
          parent) {
    setObjectName("dlgDevSetGroups");
}

CDlgSetFrends::CDlgSetFrends(devices::PairLists lists, devices::PairLookup lookup, QWidget* parent)
    : CDlgPairLists(devices::PairKind::Friends, std::move(lists), std::move(lookup),
                    {{"Device settings friends", "设备设置好友"},
                     {"Device List", "设备列表"},
                     {"Friends List", "好友列表"},
                     {"Note: Friends up to 100", "注:好友最多100个"}},
                    parent) {
    setObjectName("dlgSetFrends");
}

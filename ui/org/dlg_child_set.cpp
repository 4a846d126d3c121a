/*
 * Builds the two-list dialog that moves units between the available list and a sub-user's
 * allocated list. Each item carries the unit id and its raw GBK name as data, and the name bytes
 * are the key InsertSorted orders by. Add and Remove take the current selected item out of one
 * list and insert it into the other at its sorted place. accept reads the right list top to bottom
 * into m_result.
 */
#include "ui/org/dlg_child_set.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "platform/qgbk.h"
#include "ui/kit/texts.h"

using ui::T;

namespace {

// These two item data roles hold the unit id and the GBK name bytes used as the sort key.
constexpr int kIdRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;

void AddEntry(QListWidget& list, int id, const std::string& gbkName) {
    auto* item = new QListWidgetItem(platform::fromGbk(gbkName));
    item->setData(kIdRole, id);
    // Storing the raw GBK bytes makes ordering follow byte values, not the decoded Unicode text.
    item->setData(kKeyRole, QByteArray::fromStdString(gbkName));
    list.addItem(item);
}

// Keeps the list sorted by the names' GBK bytes, as both lists always are.
void InsertSorted(QListWidget& list, QListWidgetItem* item) {
    const QByteArray key = item->data(kKeyRole).toByteArray();
    int row = 0;
    while (row < list.count() && list.item(row)->data(kKeyRole).toByteArray() <= key) ++row;
    list.insertItem(row, item);
}

void Move(QListWidget& from, QListWidget& to) {
    const int row = from.currentRow();
    // Nothing moves when there is no current row or when the current row is not selected.
    if (row < 0 || !from.item(row)->isSelected()) return;
    // takeItem detaches the item without deleting it, so the same object, with its id and key, is
    // moved.
    QListWidgetItem* item = from.takeItem(row);
    InsertSorted(to, item);
    // The moved item becomes the target list's current item, which is where the opposite button's
    // Move starts.
    to.setCurrentItem(item);
}

}  // namespace

CDlgChildSet::CDlgChildSet(const org::UnitLists& lists, QWidget* parent)
    : QDialog(parent), m_left(new QListWidget(this)), m_right(new QListWidget(this)) {
    setObjectName("dlgChildSet");
    setWindowTitle(T("Sub-user settings", "子用户设置"));
    m_left->setObjectName("unitList");
    m_right->setObjectName("subUserUnits");
    // Items are appended in the given order, and InsertSorted relies on that order already being
    // by GBK bytes.
    for (const auto& u : lists.available) AddEntry(*m_left, u.id, u.name);
    for (const auto& u : lists.allocated) AddEntry(*m_right, u.id, u.name);

    auto frame = [this](const QString& title, QListWidget* list) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(box);
        l->addWidget(list);
        return box;
    };
    auto* add = new QPushButton(T("Add unit>>", "添加单位>>"), this);
    auto* remove = new QPushButton(T("<<Delete unit", "<<移除单位"), this);
    add->setObjectName("addUnit");
    remove->setObjectName("removeUnit");
    connect(add, &QPushButton::clicked, this, &CDlgChildSet::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CDlgChildSet::OnRemove);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();

    auto* lists2 = new QHBoxLayout;
    lists2->addWidget(frame(T("Unit list", "单位列表"), m_left));
    lists2->addLayout(middle);
    lists2->addWidget(frame(T("Sub-user units", "子用户单位"), m_right));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T("OK", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(T("Cancel", "取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgChildSet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgChildSet::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists2);
    layout->addWidget(buttons);
    resize(520, 360);
}

void CDlgChildSet::OnAdd() {
    Move(*m_left, *m_right);
}
void CDlgChildSet::OnRemove() {
    Move(*m_right, *m_left);
}

void CDlgChildSet::accept() {
    // The result is cleared first so that a second OK does not append to an earlier result.
    m_result.clear();
    // Ids follow row order from top to bottom; an empty right list gives an empty vector.
    for (int i = 0; i < m_right->count(); ++i)
        m_result.push_back(m_right->item(i)->data(kIdRole).toInt());
    QDialog::accept();
}

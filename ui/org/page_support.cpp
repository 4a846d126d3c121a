/*
 * Builds the small widget pieces that the org pages and their dialogs share, and reads values back
 * out of them. The owner helpers work together through the combo box's item data: FillOwners and
 * ShowFixedOwner store account ids there, and ChosenOwner reads the current one back. The
 * selection helpers work on a lists::ListView and its selection model. OwnerStillCached checks an
 * id against the link's account cache while holding the data lock. None of the functions keeps
 * state between calls.
 */
#include "ui/org/page_support.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QItemSelection>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/link/link_port.h"
#include "platform/qgbk.h"
#include "ui/kit/gbk_validator.h"
#include "ui/kit/ui_services.h"

namespace org {

QPushButton* MakeButton(const char* objectName, const Text& text, QWidget* parent) {
    auto* b = new QPushButton(T(text), parent);
    b->setObjectName(objectName);
    return b;
}

std::vector<lists::Column> MakeColumns(int count, Text (*header)(int), int (*width)(int),
                                       const std::vector<lists::SortKind>& kinds) {
    std::vector<lists::Column> columns;
    for (int c = 0; c < count; ++c)
        columns.push_back({T(header(c)), width(c), kinds[static_cast<std::size_t>(c)]});
    return columns;
}

bool AskToDelete(ui::Services& services, QWidget* parent, const std::string& utf8Question) {
    // Only an Ok answer counts as yes; Cancel or any other result of the box gives false.
    return services.showMessage(parent, ui::Services::Icon::None, T(kTitleHints),
                                QString::fromStdString(utf8Question), true) == QMessageBox::Ok;
}

int FirstSelectedId(const lists::ListView& list) {
    const std::vector<int> ids = list.SelectedIds();
    // The caller cannot tell 0 meaning "nothing selected" from an id that is 0.
    return ids.empty() ? 0 : ids.front();
}

void ShowFound(lists::ListView& list, int row) {
    const lists::ListModel& model = list.Model();
    QItemSelectionModel& selection = *list.selectionModel();
    // For row 3, rows 0 to 2 are deselected. For row -1, every row is deselected and the function
    // returns. With row 0 or an empty model, scanned is 0 and no range is built.
    const int scanned = row < 0 ? model.rowCount() : row;
    if (scanned > 0)
        selection.select(QItemSelection(model.index(0, 0), model.index(scanned - 1, 0)),
                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (row < 0) return;
    const QModelIndex index = model.index(row, 0);
    // The match becomes current and its whole row is selected, while the rows below keep whatever
    // selection they had.
    selection.setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.scrollTo(index);
    list.setFocus();
}

void FillOwners(QComboBox& list, const std::vector<OwnerChoice>& owners) {
    for (const OwnerChoice& o : owners) list.addItem(platform::fromGbk(o.name), o.id);
    // With no owners the index is -1, so ChosenOwner gives 0.
    list.setCurrentIndex(list.count() > 0 ? 0 : -1);
}

void ShowFixedOwner(QComboBox& list, int owner, const std::string& gbkCopiedName) {
    // findData compares against the id that FillOwners stored as item data.
    int at = list.findData(owner);
    if (at < 0) {
        // For example, owner 57 with an empty copied name gets an entry reading "57" that carries
        // 57.
        list.addItem(
            gbkCopiedName.empty() ? QString::number(owner) : platform::fromGbk(gbkCopiedName),
            owner);
        at = list.count() - 1;
    }
    list.setCurrentIndex(at);
    // The list is disabled so that the owner cannot be changed in modify mode.
    list.setEnabled(false);
}

int ChosenOwner(const QComboBox& list) {
    return list.currentIndex() < 0 ? 0 : list.currentData().toInt();
}

void LimitPlainText(QPlainTextEdit& edit, std::size_t maxBytes) {
    // Using the edit as the context object ends the connection when the edit is destroyed, so the
    // captured reference never outlives it.
    QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, [&edit, maxBytes] {
        const QString text = edit.toPlainText();
        // The length is counted in GBK bytes, so ten two-byte characters count as 20 against
        // maxBytes.
        if (platform::gbkLength(text) <= maxBytes) return;
        QString cut = text;
        ui::GbkLengthValidator(static_cast<int>(maxBytes), nullptr).fixup(cut);
        // Without the blocker, setPlainText would emit textChanged again and re-enter this
        // handler.
        const QSignalBlocker block(&edit);
        edit.setPlainText(cut);
        // setPlainText leaves the cursor at the start; moving it to the end lets typing continue
        // after the cut text.
        edit.moveCursor(QTextCursor::End);
    });
}

void SetUpRemark(QPlainTextEdit& edit) {
    edit.setTabChangesFocus(true);
    // The height is three lines of the current font plus 12 pixels, so it follows the font size.
    edit.setFixedHeight(edit.fontMetrics().height() * 3 + 12);
}

QWidget* MakeOkCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(T({"OK", "确定"}));
    buttons->button(QDialogButtonBox::Cancel)->setText(T({"Cancel", "取消"}));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

bool OwnerStillCached(LinkPort& link, int owner, bool level3Only) {
    const ClientData& data = link.Data();
    // The lock covers both the lookup and the read of a->level, and the pointer is not used after
    // the lock is released.
    auto lock = data.Lock();
    const AccountRecord* a = data.users.Find(owner);
    // A null pointer means the account has left the cache. Without level3Only, any cached account
    // passes.
    return a && (!level3Only || a->level == kLevel3);
}

}  // namespace org

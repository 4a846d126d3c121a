#pragma once
// Widget pieces the unit, group and service-device pages and their dialogs share: texts,
// buttons and columns from the rule files, refusal boxes and the delete question, the first
// selected row, find's selection, the owner list and a remark box limited in GBK bytes.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "core/org/record_rules.h"
#include "ui/kit/list_view.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

class LinkPort;
class QComboBox;
class QDialog;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace org {

using ui::T;

QPushButton* MakeButton(const char* objectName, const Text& text, QWidget* parent);

// The model's columns from a rule file's headers, widths and sort kinds.
std::vector<lists::Column> MakeColumns(int count, Text (*header)(int), int (*width)(int),
                                       const std::vector<lists::SortKind>& kinds);

using ui::ShowRefusal;
// The delete question with OK and Cancel, titled "Operation hints"; true on OK.
bool AskToDelete(ui::Services& services, QWidget* parent, const std::string& utf8Question);

// The commands act on the first selected row from the top; 0 when none is selected.
int FirstSelectedId(const lists::ListView& list);

// Find's scan: every row above the match is deselected, the match is selected, focused and
// scrolled to, rows below keep their selection; without a match (row -1) no row stays
// selected.
void ShowFound(lists::ListView& list, int row);

// The owner list: the choices in their order, each carrying its id, the first selected.
void FillOwners(QComboBox& list, const std::vector<OwnerChoice>& owners);
// Modify mode: shows the record's owner, disabled. An owner that is not among the choices
// gets an entry of its own (the copied name, else its id) so the dialog still names it.
void ShowFixedOwner(QComboBox& list, int owner, const std::string& gbkCopiedName);
// The id the selected entry carries; 0 when none is selected.
int ChosenOwner(const QComboBox& list);

// A multi-line remark box that refuses typing past maxBytes GBK bytes, like the one-line
// boxes with their validators.
void LimitPlainText(QPlainTextEdit& edit, std::size_t maxBytes);
// A remark box of three lines that passes the focus on with Tab.
void SetUpRemark(QPlainTextEdit& edit);

// The OK and Cancel row of the org dialogs, in the UI language.
QWidget* MakeOkCancel(QDialog& dialog);

// The owner the add dialog chose is still a cached account (of level 3 where asked).
bool OwnerStillCached(LinkPort& link, int owner, bool level3Only);

}  // namespace org

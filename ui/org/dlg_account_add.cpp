/*
 * Builds the user edit dialog and turns its fields into an org::AccountForm on OK. The constructor
 * fills the level list with the levels the caller's own level may create. With a record, it
 * preloads the name, the password (also into the confirmation) and the remark, and locks the level
 * list. While the user types, GBK byte-length validators cap the name and password edits, and
 * LimitRemark trims the remark after each change. accept converts every field to GBK and passes
 * the form to org::CheckAccountForm, with the stored password in modify mode. It keeps the form
 * and closes only when no refusal comes back.
 */
#include "ui/org/dlg_account_add.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/language.h"
#include "platform/qgbk.h"
#include "ui/kit/gbk_validator.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

CDlgAccountAdd::CDlgAccountAdd(ui::Services& services, int ownLevel,
                               std::optional<AccountRecord> record, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_record(std::move(record)),
      m_name(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_confirmation(new QLineEdit(this)),
      m_level(new QComboBox(this)),
      m_remark(new QPlainTextEdit(this)) {
    setObjectName("dlgAccountAdd");
    setWindowTitle(T("User edit", "用户编辑"));
    m_name->setObjectName("userName");
    m_password->setObjectName("password");
    m_confirmation->setObjectName("confirmation");
    m_level->setObjectName("level");
    m_remark->setObjectName("remark");

    using org::kPasswordMax;
    m_name->setValidator(new ui::GbkLengthValidator(static_cast<int>(org::kUserNameMax), m_name));
    m_password->setValidator(
        new ui::GbkLengthValidator(static_cast<int>(kPasswordMax), m_password));
    m_confirmation->setValidator(
        new ui::GbkLengthValidator(static_cast<int>(kPasswordMax), m_confirmation));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirmation->setEchoMode(QLineEdit::Password);
    m_remark->setTabChangesFocus(true);
    // The remark box is three text lines high plus 12 pixels of margin; with a 14-pixel line
    // height that gives 54 pixels.
    m_remark->setFixedHeight(m_remark->fontMetrics().height() * 3 + 12);
    // QPlainTextEdit takes no validator, so LimitRemark runs after every change instead.
    connect(m_remark, &QPlainTextEdit::textChanged, this, &CDlgAccountAdd::LimitRemark);

    for (int level : org::CreatableLevels(ownLevel))
        m_level->addItem(QString::fromUtf8(org::LevelName(level, ChineseUi())), level);
    // When no level can be created, the list keeps no selection (index -1), and accept then reads
    // an empty level name.
    m_level->setCurrentIndex(m_level->count() > 0 ? 0 : -1);

    if (m_record) {
        // In modify mode the level cannot change, but it is still shown so that accept reads it
        // back by name.
        m_level->setEnabled(false);
        m_name->setText(platform::fromGbk(m_record->name));
        m_password->setText(platform::fromGbk(m_record->password));
        // The confirmation starts equal to the password, so both edits hold the same text until
        // the user changes one of them.
        m_confirmation->setText(m_password->text());
        m_remark->setPlainText(platform::fromGbk(m_record->remark));
        // findData matches the level value stored as item data. A level the caller could not
        // create gives -1, and the list keeps its first entry.
        const int offered = m_level->findData(m_record->level);
        if (offered >= 0) m_level->setCurrentIndex(offered);
    }

    auto* form = new QFormLayout;
    form->addRow(T("User:", "用户名:"), m_name);
    form->addRow(T("Password:", "密    码:"), m_password);
    form->addRow(T("Confirm Password:", "密码确认:"), m_confirmation);
    form->addRow(T("User  type:", "用户类型:"), m_level);
    form->addRow(T("Remark:", "备    注:"), m_remark);
    auto* note = new QLabel(
        T("Note:Four level users have no admin privileges", "注:四级用户无后台管理权限"), this);
    note->setObjectName("note");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(T("OK", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(T("Cancel", "取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgAccountAdd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgAccountAdd::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void CDlgAccountAdd::LimitRemark() {
    const QString text = m_remark->toPlainText();
    // The length is counted in GBK bytes, so a Chinese character counts as two; text within
    // kRemarkMax is left alone.
    if (platform::gbkLength(text) <= org::kRemarkMax) return;
    // Typing past the limit is refused, as in the one-line edits.
    QString cut = text;
    // A parentless validator is built only for its fixup, which shortens the copy to kRemarkMax
    // bytes.
    ui::GbkLengthValidator(static_cast<int>(org::kRemarkMax), nullptr).fixup(cut);
    // Blocks textChanged while the text is replaced, so setPlainText does not re-enter
    // LimitRemark.
    const QSignalBlocker block(m_remark);
    m_remark->setPlainText(cut);
    // setPlainText puts the cursor at the start; moving it to the end lets typing continue at the
    // cut point.
    m_remark->moveCursor(QTextCursor::End);
}

void CDlgAccountAdd::accept() {
    org::AccountForm form;
    form.name = platform::toGbk(m_name->text());
    form.password = platform::toGbk(m_password->text());
    form.confirmation = platform::toGbk(m_confirmation->text());
    form.remark = platform::toGbk(m_remark->toPlainText());
    // The level is read back from the displayed name in the current UI language, not from the item
    // data.
    form.level = org::LevelFromName(m_level->currentText().toStdString(), ChineseUi());
    // In modify mode the check receives the record's stored password; in add mode it receives
    // null.
    const std::string* stored = m_record ? &m_record->password : nullptr;
    if (const auto refusal = org::CheckAccountForm(form, stored)) {
        // A refusal whose message is kSilent keeps the dialog open without any message box.
        if (!(refusal->message == org::kSilent))
            m_services.showMessage(this, ui::Services::Icon::None, T(refusal->title),
                                   T(refusal->message));
        // Returning without QDialog::accept leaves the dialog open with the user's input intact
        // for correction.
        return;
    }
    // m_result is written only after the checks pass, so after Cancel Result still holds the
    // default form.
    m_result = std::move(form);
    QDialog::accept();
}

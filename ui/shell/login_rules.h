#pragma once
// The login dialog's rules, without a window: the server choice, the checks of OK, the
// stored password's encoding and the layout shift on resize.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "core/link/server_list.h"

namespace login {

// Longest user name and password the login fields accept, in GBK bytes: the limits under
// which accounts are created.
inline constexpr int kFieldLimit = 30;
// Highest app.ini slot number.
inline constexpr int kAppIniSlots = 50;

// Row 0 is "Auto server" (or the OEM placeholder); row n shows entries[n - 1].
struct ServerChoice {
    std::vector<ServerEntry> entries;
    QStringList rows;
    int selected = -1;
};

// Built-in servers with "Auto server" first, or, in OEM mode, the configured servers of
// appIni with the "Select one server" placeholder first.
ServerChoice BuildServerChoice(int oemMode, bool chinese, const std::string& appIni);

// The first row from 1 on whose entry has this address text and port, or choice.selected.
int RestoreRow(const ServerChoice& choice, const QString& ip, std::uint16_t port);

enum class OkProblem { None, NoServer };

struct OkDecision {
    OkProblem problem = OkProblem::None;
    std::string ip;
    std::uint16_t port = 0;
};

// Both fields are checked after trimming.
bool FieldsFilled(const QString& user, const QString& password);

// The server OK connects to for the selected row.
OkDecision DecideServer(const ServerChoice& choice, int row, int oemMode);

// Base64 of the password's bytes up to a zero byte (standard alphabet, padding, no breaks).
QByteArray EncodePassword(const std::string& password);
// Whitespace (bytes 7 to 13 and 32) is skipped; the result ends at the first zero byte.
std::string DecodePassword(const QByteArray& base64);

// How far the dialog's controls move when its client size changes from previous to now:
// they keep their distance to the bottom-right corner; OEM mode 2 moves them 390 pixels
// right instead.
QPoint ResizeShift(QSize previous, QSize now, int oemMode);

}  // namespace login

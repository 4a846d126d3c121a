/*
 * Decides the login dialog's server list, the server OK connects to, the stored password's text
 * form and how controls move on resize, with no widgets involved. BuildServerChoice produces rows
 * and entries that RestoreRow and DecideServer read with the same offset: row 0 is the leading
 * placeholder and row n is entries[n - 1]. Mode 0 uses the built-in list and falls back to the
 * dispatcher. Any other mode reads configured slots and has no fallback.
 */
#include "ui/shell/login_rules.h"

#include "platform/gbk.h"
#include "platform/profile.h"
#include "platform/qgbk.h"
#include "resources/builtin_servers.h"
#include "ui/shell/settings.h"

namespace login {
namespace {

// This is the default for a missing ipN key, so an unconfigured slot reads as this text and is
// skipped.
constexpr const char* kEmptySlot = "255.255.255.255";
constexpr int kOemFixedShift = 390;

std::string SlotName(int slot, bool chinese) {
    const std::string number = std::to_string(slot);
    // Names are kept in GBK like the configured ones, hence the conversion of the Chinese suffix;
    // slot 4 gives "No. 4 server" in English.
    return chinese ? number + platform::utf8ToGbk("号服务器") : "No. " + number + " server";
}

}  // namespace

ServerChoice BuildServerChoice(int oemMode, bool chinese, const std::string& appIni) {
    ServerChoice choice;
    if (oemMode == 0) {
        choice.rows << (chinese ? QStringLiteral("自动服务器") : QStringLiteral("Auto server"));
        choice.entries = res::BuiltinServers();
        choice.selected = 0;
    } else {
        choice.rows << (chinese ? QStringLiteral("选择服务器")
                                : QStringLiteral("Select one server"));
        const std::string section = shellcfg::ProgramSection();
        // Slots 0 to 49 are read, and a gap does not stop the scan. English names come from nameNE
        // and Chinese names from nameN.
        for (int i = 0; i < kAppIniSlots; ++i) {
            const std::string n = std::to_string(i);
            const std::string ip =
                platform::readProfileString(section, "ip" + n, kEmptySlot, appIni);
            if (ip == kEmptySlot) continue;
            ServerEntry e;
            e.ip = ip;
            e.port = static_cast<std::uint16_t>(
                platform::readProfileInt(section, "port" + n, shellcfg::kDefaultPort, appIni));
            e.name = platform::readProfileString(section, chinese ? "name" + n : "name" + n + "E",
                                                 std::string(), appIni);
            if (e.name.empty()) e.name = SlotName(i, chinese);
            choice.entries.push_back(std::move(e));
        }
        // Row 1, the first configured server, is preselected rather than the placeholder, since
        // row 0 in this mode makes DecideServer report NoServer.
        choice.selected = choice.entries.empty() ? -1 : 1;
    }
    for (const ServerEntry& e : choice.entries) choice.rows << platform::fromGbk(e.name);
    return choice;
}

int RestoreRow(const ServerChoice& choice, const QString& ip, std::uint16_t port) {
    const std::string wanted = ip.toStdString();
    for (std::size_t i = 0; i < choice.entries.size(); ++i) {
        if (choice.entries[i].ip == wanted && choice.entries[i].port == port)
            return static_cast<int>(i) + 1;
    }
    return choice.selected;
}

bool FieldsFilled(const QString& user, const QString& password) {
    return !user.trimmed().isEmpty() && !password.trimmed().isEmpty();
}

OkDecision DecideServer(const ServerChoice& choice, int row, int oemMode) {
    OkDecision d;
    if (row >= 1 && row <= static_cast<int>(choice.entries.size())) {
        const ServerEntry& e = choice.entries[static_cast<std::size_t>(row - 1)];
        d.ip = e.ip;
        d.port = e.port;
    } else if (oemMode == 0) {
        const ServerEntry dispatcher = res::AutoServer();
        d.ip = dispatcher.ip;
        d.port = dispatcher.port;
    } else {
        d.problem = OkProblem::NoServer;
    }
    return d;
}

QByteArray EncodePassword(const std::string& password) {
    const std::size_t end = password.find('\0');
    // Bytes from the first zero on are dropped, so "ab\0c" encodes only "ab".
    return QByteArray(password.data(),
                      static_cast<qsizetype>(end == std::string::npos ? password.size() : end))
        .toBase64();
}

std::string DecodePassword(const QByteArray& base64) {
    QByteArray compact;
    compact.reserve(base64.size());
    for (char c : base64) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 7 && b <= 13) || b == 32) continue;
        compact.append(c);
    }
    const QByteArray decoded = QByteArray::fromBase64(compact);
    const qsizetype zero = decoded.indexOf('\0');
    return std::string(decoded.constData(),
                       static_cast<std::size_t>(zero < 0 ? decoded.size() : zero));
}

QPoint ResizeShift(QSize previous, QSize now, int oemMode) {
    const int dx = oemMode == 2 ? kOemFixedShift : now.width() - previous.width();
    return {dx, now.height() - previous.height()};
}

}  // namespace login

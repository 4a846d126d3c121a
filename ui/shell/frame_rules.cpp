/*
 * Pure helpers for the main frame's status bar and migration rule: they turn a login address, a
 * link message or a record count into pane text, a width and a pane index.
 */
#include "ui/shell/frame_rules.h"

#include "core/model/records.h"
#include "platform/qgbk.h"

namespace frame {

QString LoggedInText(const std::string& ip, const std::vector<ServerEntry>& servers, bool chinese) {
    QString name = QString::fromStdString(ip);
    for (const ServerEntry& e : servers) {
        if (e.ip == ip) {
            name = platform::fromGbk(e.name);
            break;
        }
    }
    return name + (chinese ? QStringLiteral(":已登录") : QStringLiteral(":Logged in"));
}

int LinkPaneWidth(const QString& text) {
    // A Chinese character is two GBK bytes, so five of them plus three ASCII characters give 13
    // bytes, which is 104 pixels.
    return 8 * static_cast<int>(platform::gbkLength(text));
}

int CountPane(LinkMessage message) {
    switch (message) {
        case LinkMessage::WM_USERS_CHANGED:
            return 1;
        case LinkMessage::WM_UNITS_CHANGED:
            return 2;
        case LinkMessage::WM_GROUPS_CHANGED:
            return 3;
        case LinkMessage::WM_DEVICES_CHANGED:
            return 4;
        default:
            return 0;
    }
}

QString CountText(int pane, std::size_t count, bool chinese) {
    // Slot 0 is an empty placeholder so the pane number indexes the tables directly; an
    // out-of-range pane returns an empty string before any lookup.
    static const char* const kEnglish[] = {"", "User number:%1", "Unit number:%1",
                                           "Group number:%1", "Device number:%1"};
    static const char* const kChinese[] = {"", "用户数:%1", "单位数:%1", "分组数:%1", "设备数:%1"};
    if (pane < 1 || pane > 4) return {};
    return QString::fromUtf8(chinese ? kChinese[pane] : kEnglish[pane]).arg(count);
}

bool MayMigrate(int ownLevel) {
    return ownLevel == kLevel3;
}

}  // namespace frame

/*
 * Keeps the console's numbered texts in one compile-time array sorted by id and finds them by
 * binary search. Find returns the entry with both languages, and Text picks the English or Chinese
 * column by the start-up language, returning an empty view for an id the table lacks. The lookup
 * relies on the sort order, which the static_assert checks when the code is compiled, so a new
 * entry must go at its id's place in the array rather than at the end.
 */
#include "resources/text_table.h"

#include <algorithm>
#include <array>

#include "core/model/language.h"

namespace res {
namespace {

// Sorted by id for the lookup below.
constexpr std::array kTexts = std::to_array<TextEntry>({
    {ID_LOOK_WIN2000, "Windows 2000(&2)", "Windows 2000(&2)"},
    {ID_LOOK_OFFICE_XP, "Office XP(&X)", "Office XP(&X)"},
    {ID_LOOK_WINDOWS_XP, "Windows XP(&W)", "Windows XP(&W)"},
    {ID_LOOK_OFFICE_2003, "Office 2003(&3)", "Office 2003(&3)"},
    {ID_LOOK_VS_2005, "Visual Studio 200&5", "Visual Studio 200&5"},
    {ID_LOOK_VS_2008, "Visual Studio 200&8", "Visual Studio 200&8"},
    {ID_LOOK_OFFICE_2007_BLUE, "Blue style(&B)", "蓝色样式(&B)"},
    {ID_LOOK_OFFICE_2007_BLACK, "Black style(&L)", "黑色样式(&L)"},
    {ID_LOOK_OFFICE_2007_SILVER, "Silver style(&S)", "银色样式(&S)"},
    {ID_LOOK_OFFICE_2007_AQUA, "Water green style(&A)", "水绿色样式(&A)"},
    {IDS_PANE_LINK, "Connection status: not logged in", "连接状态:未登录"},
    {IDS_PANE_USERS, "User number:00000", "用户数:00000"},
    {IDS_PANE_UNITS, "Unit number:00000", "单位数:00000"},
    {IDS_PANE_GROUPS, "Group number:00000", "分组数:00000"},
    {IDS_PANE_DEVICES, "Device number:000000", "设备数:000000"},
    {IDS_LOG_TIME, "Information time", "信息时间"},
    {IDS_LOG_TEXT, "Information", "信息内容"},
    {IDS_PAGE_USERS, "User Management", "用户管理"},
    {IDS_PAGE_UNITS, "Unit management", "单位管理"},
    {IDS_PAGE_GROUPS, "Group management", "分组管理"},
    {IDS_PAGE_DEVICES, "Device management", "设备管理"},
    {IDS_PAGE_SVRDEVICES, "Service equipment management", "服务设备管理"},
    {IDS_PAGE_LOG, "Operation information", "操作信息"},
    {ID_VIEW_USERS, "User management", "用户管理"},
    {ID_VIEW_UNITS, "Unit management", "单位管理"},
    {ID_VIEW_GROUPS, "Group management", "分组管理"},
    {ID_VIEW_DEVICES, "Device management", "设备管理"},
    {ID_VIEW_SVRDEVICES, "Server device management", "服务设备管理"},
    {ID_VIEW_LOG, "Operate Information", "操作信息"},
    {ID_USER_ADD, "Add user", "添加用户"},
    {ID_UNIT_ADD, "Add unit", "添加单位"},
    {ID_GROUP_ADD, "Add group", "添加分组"},
    {ID_DEVICE_ADD, "Add device", "添加设备"},
    {ID_SVRDEVICE_ADD, "Add server device", "添加服务设备"},
    {ID_USER_FIND, "Find user", "查找用户"},
    {ID_DEVICE_FIND, "Find device", "查找设备"},
    {ID_APP_ABOUT, "About(&A)...", "关于 后台管理(&A)..."},
    {ID_APP_EXIT, "Exit(&X)", "退出(&X)"},
    {ID_VIEW_STATUS_BAR, "State bar(&S)", "状态栏(&S)"},
});

// std::is_sorted is constexpr here, so an entry out of order stops the build instead of making
// lower_bound in Find miss ids at run time.
static_assert(std::is_sorted(kTexts.begin(), kTexts.end(),
                             [](const TextEntry& a, const TextEntry& b) { return a.id < b.id; }),
              "the text table must stay sorted by id");

}  // namespace

const TextEntry* Find(int id) {
    // lower_bound gives the first entry whose id is not below the key: for 212, which lies between
    // 210 and 215, it lands on the 215 entry.
    auto it = std::lower_bound(kTexts.begin(), kTexts.end(), id,
                               [](const TextEntry& e, int key) { return e.id < key; });
    // Both tests are needed: past the end there is no entry, and an entry with a larger id, such
    // as 215 for 212, means the id is absent.
    return it != kTexts.end() && it->id == id ? &*it : nullptr;
}

std::string_view Text(int id) {
    const TextEntry* e = Find(id);
    if (!e) return {};
    // Both columns are UTF-8, so the caller gets the same encoding in either language.
    return ChineseUi() ? e->chinese : e->english;
}

}  // namespace res

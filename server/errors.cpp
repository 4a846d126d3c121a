/*
 * Maps each Error code to its Chinese message for the error reply. The texts are UTF-8, and the
 * sender converts them to GBK, as Dispatcher::frame does with utf8ToGbk. The switch has no default
 * case, so compilers that warn on unhandled enumerators can flag a new code that has no text.
 */
#include "server/errors.h"

namespace server {

std::string_view errorText(Error e) {
    // Each case returns directly, so control reaches the end of the switch only for a value that
    // is not an enumerator.
    switch (e) {
        case Error::NotLoggedIn:
            return "请先登录";
        case Error::BadRequest:
            return "请求格式不正确";
        case Error::UnknownCommand:
            return "不支持的命令";
        case Error::NoPermission:
            return "没有权限";
        case Error::NoAdminRights:
            return "用户没有管理权限";
        case Error::UserNotFound:
            return "用户不存在";
        case Error::UnitNotFound:
            return "单位不存在";
        case Error::GroupNotFound:
            return "分组不存在";
        case Error::DeviceTypeNotFound:
            return "设备类型不存在";
        case Error::DeviceNotFound:
            return "设备不存在";
        case Error::ServiceDeviceNotFound:
            return "服务设备不存在";
        case Error::OwnerNotLevel3:
            return "所属用户必须是三级用户";
        case Error::UserNameExists:
            return "用户名已经存在";
        case Error::SerialExists:
            return "设备序号已经存在";
        case Error::DeviceNameExists:
            return "设备名称已经存在";
        case Error::SerialIsServiceDevice:
            return "此设备序号已经注册为服务设备";
        case Error::SerialIsDevice:
            return "此设备序号已经注册为普通设备";
        case Error::BadLength:
            return "长度不合法";
        case Error::BadDate:
            return "日期格式不合法，应为YYYY-MM-DD";
        case Error::BadMonths:
            return "续费月数不合法";
        case Error::BadValue:
            return "取值不合法";
        case Error::WrongLevel:
            return "不能创建该级别的用户";
        case Error::NotOwnersRecord:
            return "单位和分组必须属于设备的所属用户";
        case Error::HasDependents:
            return "该用户下还有下级用户或数据，不能删除";
        case Error::UnitInUse:
            return "该单位下还有设备，不能删除";
        case Error::GroupInUse:
            return "该分组下还有设备，不能删除";
        case Error::CannotDeleteSelf:
            return "不能删除自己";
        case Error::CannotRenameSelf:
            return "不能修改自己的名称";
        case Error::TooManyFriends:
            // The limit is written into this text; it is not taken from limits::kFriends.
            return "好友最多100个";
        case Error::SelfFriend:
            return "设备不能成为自己的好友";
        case Error::DispatcherLoginOnly:
            return "调度服务器只处理登录";
        case Error::Internal:
            return "服务器内部错误";
    }
    // Reached only for a value outside the enum, such as static_cast<Error>(13).
    return "未知错误";
}

}  // namespace server

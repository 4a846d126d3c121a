#pragma once
// The import of a device CSV file as a state machine without socket, timer or window: it
// hands out one request at a time, in the file's order of kinds (users by level, units,
// groups, devices, point calls), reading the caches as they are at that moment, and is
// told how each request was answered. The caller sends, waits for the answer (or a
// time-out), keeps the pause between adds, and may stop between requests; the window
// drives it with timers, varnexctl with a waiting thread.
//
// Users are requested once per name, units and groups once per (owner, name), and a unit
// or group is matched by owner and name, never by name alone. A record already cached is
// counted as present and not requested again. A row whose owner, type, unit or group
// cannot be found is reported with the reason and the rest goes on.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_csv.h"
#include "link/link_event.h"
#include "model/caches.h"

namespace devices {

enum class ImportPhase { Users, Units, Groups, Devices, PointCalls, Done };
const char* ImportPhaseName(ImportPhase phase, bool chinese);

// The import's messages, Chinese only: the import exists in the Chinese layout alone.
inline constexpr const char* kImportBadHeader = "文件格式不对，请确认选择的是导出的文件";
inline constexpr const char* kImportLevelMismatch =
    "本机登录的用户与导出文件的用户级别不一样，无法导入!";
inline constexpr const char* kImportNoUser = "导入设备失败，未找到相应用户";
inline constexpr const char* kImportNoType = "设备类型出错，导入设备失败";
inline constexpr const char* kImportNoUnit = "查找单位出错，导入设备失败";
inline constexpr const char* kImportNoGroup = "查找分组出错，导入设备失败";

struct ImportCounts {
    std::size_t added = 0;    // confirmed by the server's notification
    std::size_t present = 0;  // already cached: not requested
    std::size_t refused = 0;  // error replies
    std::size_t unanswered = 0;
    std::size_t notSent = 0;  // could not be written, or stopped before
};

class ImportRun {
public:
    // `rows` as ReadCsv gave them; `own` is the importing account.
    ImportRun(std::vector<CsvRead::Line> rows, AccountRecord own);

    // The level check, before anything is sent: the message (UTF-8) when the file's rows of
    // the exporting account's own name are of another level than the importing account.
    std::optional<std::string> Check() const;

    struct Request {
        ImportPhase phase = ImportPhase::Done;
        std::string frame;
        bool isAdd = false;  // adds keep the pause between them; point calls do not
        int line = 0;        // the file's line number
    };
    // The next request given the caches now (hold their lock); phase Done when nothing is
    // left. Rows skipped on the way are counted and reported.
    Request Next(const ClientData& data);
    // Whether the change event answers the request handed out last (hold the lock).
    bool Answers(const LinkEvent& event, const ClientData& data) const;

    void Confirmed();
    void Refused(const std::string& utf8Reason);
    void Unanswered();
    void NotSent();
    // Stops: what was not handed out yet is counted as not sent (users, units and groups
    // once per name, devices once per row); a request waiting for its answer is counted as
    // unanswered by the caller.
    void Cancel();

    ImportPhase Phase() const { return m_phase; }
    // Rows done of the current phase, and its row count.
    std::pair<std::size_t, std::size_t> Progress() const;
    ImportCounts Counts(ImportPhase phase) const;
    ImportCounts Total() const;
    // "line N: reason" in the order they happened (UTF-8).
    const std::vector<std::string>& Problems() const { return m_problems; }
    bool Cancelled() const { return m_cancelled; }
    // The closing summary (UTF-8, Chinese): per kind added, present, refused, unanswered,
    // not sent, then the problems.
    std::string Summary() const;

private:
    enum class Expect { None, User, Unit, Group, Device, PointCall };
    std::optional<int> OwnerId(const CsvRow& row, const ClientData& data) const;
    // The owner as the file names it, the importing account for its own rows: the key of
    // the units and groups requested (names are unique, so it stands for the owner's id).
    const std::string& OwnerName(const CsvRow& row) const;
    std::size_t PhaseIndex() const { return static_cast<std::size_t>(m_phase); }
    void Advance();
    void Problem(int line, const std::string& utf8);
    ImportCounts& Current() { return m_counts[PhaseIndex()]; }

    std::vector<CsvRead::Line> m_rows;
    AccountRecord m_own;
    ImportPhase m_phase = ImportPhase::Users;
    int m_levelPass = 0;  // users: levels 2, 3, 4
    std::size_t m_row = 0;
    std::size_t m_done = 0;  // rows done in the phase (all passes for users)
    std::set<std::string> m_requestedUsers;
    std::set<std::pair<std::string, std::string>> m_requestedUnits, m_requestedGroups;
    Expect m_expect = Expect::None;
    std::string m_name;
    int m_owner = 0;
    int m_deviceId = 0;
    ImportCounts m_counts[5];
    std::vector<std::string> m_problems;
    bool m_cancelled = false;
};

}  // namespace devices

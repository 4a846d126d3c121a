#pragma once
// The import of a device CSV file as a state machine without socket, timer or window: it
// hands out requests in the file's order of kinds (users by level, units, groups, devices,
// point calls), reading the caches as they are at that moment, and is told how each
// request was answered. The caller sends, waits for answers (or a time-out), keeps the
// pause between adds, and may stop between requests; the window drives it with timers,
// varnexctl with a waiting thread.
//
// A user, unit or group waits for its answer before anything else goes: later rows depend
// on it. Devices and point calls depend only on what earlier phases made, so up to a
// window of them are in flight at once (each phase still ends before the next begins, and
// a serial waits while a request for it is in flight). The server answers one
// connection's requests in order and an error reply names no request, so an error reply
// is the refusal of the oldest request in flight.
//
// Users are requested once per name, units and groups once per (owner, name), and a unit
// or group is matched by owner and name, never by name alone. A record already cached is
// counted as present and not requested again. A row whose owner, type, unit or group
// cannot be found is reported with the reason and the rest goes on.

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/devices/device_csv.h"
#include "core/link/link_event.h"
#include "core/model/caches.h"
#include "core/text.h"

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

// The summary's last line. Success only when every row was read and every record added
// or already there; nothing added after a problem is said as such.
inline constexpr varnex::Text kImportSucceeded{"Devices imported successfully!", "导入设备成功！"};
inline constexpr varnex::Text kImportWithErrors{"Import finished with errors",
                                                "导入完成，但有错误"};
inline constexpr varnex::Text kImportNothing{"Nothing was imported", "没有导入任何设备"};
inline constexpr varnex::Text kImportCancelled{"Import cancelled.", "导入已取消。"};

// Devices or point calls in flight at once: enough to keep a loopback round trip from
// setting the pace, few enough that a refusal is never far from its row.
inline constexpr std::size_t kImportWindow = 32;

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
    // Lines of the file the reader left out (CsvRead::Unread()): the import is not clean.
    void CountUnreadLines(std::size_t lines) { m_unreadLines = lines; }

    struct Request {
        ImportPhase phase = ImportPhase::Done;
        std::string frame;
        bool isAdd = false;  // adds keep the pause between them; point calls do not
        bool wait = false;   // nothing may go before an answer (no frame)
        int line = 0;        // the file's line number
    };
    // How many devices or point calls may be in flight at once (1: one request at a time).
    void SetWindow(std::size_t window) { m_window = window ? window : 1; }
    // The next request given the caches now (hold their lock): a frame to send, `wait`
    // while requests in flight must be answered first, or phase Done when nothing is left
    // and nothing is in flight. Rows skipped on the way are counted and reported.
    Request Next(const ClientData& data);
    std::size_t InFlight() const { return m_pending.size(); }

    // Whether the change event answers a request in flight, which is then confirmed (hold
    // the caches' lock).
    bool Confirm(const LinkEvent& event, const ClientData& data);
    // An error reply: the oldest request in flight was refused.
    void Refused(const std::string& utf8Reason);
    // The answer wait passed: the oldest request in flight counts as unanswered.
    void Unanswered();
    // The request handed out last could not be written.
    void NotSent();
    // Stops: requests in flight count as unanswered, and what was not handed out yet as not
    // sent (users, units and groups once per name, devices once per row).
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
    // not sent, then the problems, then the closing words.
    std::string Summary() const;
    varnex::Text ClosingWords() const;

private:
    enum class Expect { User, Unit, Group, Device, PointCall };
    struct Pending {
        Expect expect;
        ImportPhase phase;
        int line;
        std::string name;  // the user's, unit's or group's name, or the device's serial
        int owner = 0;
        int deviceId = 0;
    };
    std::optional<int> OwnerId(const CsvRow& row, const ClientData& data) const;
    // The owner as the file names it, the importing account for its own rows: the key of
    // the units and groups requested (names are unique, so it stands for the owner's id).
    const std::string& OwnerName(const CsvRow& row) const;
    std::size_t PhaseIndex() const { return static_cast<std::size_t>(m_phase); }
    void Advance();
    void Problem(int line, const std::string& utf8);
    ImportCounts& Current() { return m_counts[PhaseIndex()]; }
    ImportCounts& Of(const Pending& p) { return m_counts[static_cast<std::size_t>(p.phase)]; }
    bool SerialInFlight(const std::string& serial) const;
    static bool Matches(const Pending& p, const LinkEvent& e, const ClientData& data);

    std::vector<CsvRead::Line> m_rows;
    AccountRecord m_own;
    ImportPhase m_phase = ImportPhase::Users;
    int m_levelPass = 0;  // users: levels 2, 3, 4
    std::size_t m_row = 0;
    std::size_t m_done = 0;  // rows done in the phase (all passes for users)
    std::set<std::string> m_requestedUsers;
    std::set<std::pair<std::string, std::string>> m_requestedUnits, m_requestedGroups;
    std::deque<Pending> m_pending;  // in the order sent
    std::size_t m_window = kImportWindow;
    ImportCounts m_counts[5];
    std::vector<std::string> m_problems;
    bool m_cancelled = false;
    std::size_t m_unreadLines = 0;
};

}  // namespace devices

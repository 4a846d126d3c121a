// varnexctl user add|modify|delete|superior|units: the user page's commands, through the
// same rules as its dialogs.

#include <iostream>

#include "cli/change.h"
#include "cli/json_lines.h"
#include "cli/user_commands.h"
#include "core/link/requests.h"
#include "core/org/user_rules.h"
#include "platform/gbk.h"

namespace cli {
namespace {

// ParseFlags accepts only these for add and modify. Delete, superior and units receive an empty
// list, so only their positional ids are read.
const std::vector<std::string> kAddFlags = {"--name", "--password", "--password-file", "--level",
                                            "--remark"};
const std::vector<std::string> kModifyFlags = {"--name", "--password", "--password-file",
                                               "--remark"};

// An absent flag becomes an empty string, so a remark that is not given goes out empty.
std::string Gbk(const std::optional<std::string>& utf8) {
    return utf8 ? platform::utf8ToGbk(*utf8) : std::string();
}

// The dialog's edit boxes refuse input past their limits; so does the command.
std::string CheckLimits(const Flags& f) {
    // The first flag over its limit wins, checked in the order name, password, remark; an empty
    // result means all fit. This runs at parse time and again after --password-file has replaced
    // --password.
    const std::pair<const char*, std::size_t> limits[] = {{"--name", org::kUserNameMax},
                                                          {"--password", org::kPasswordMax},
                                                          {"--remark", org::kRemarkMax}};
    for (const auto& [flag, limit] : limits)
        if (auto v = f.Get(flag); v && platform::gbkLength(*v) > limit)
            return std::string(flag) + " is longer than " + std::to_string(limit) + " bytes";
    return {};
}

// The record is copied while the cache lock is held, so the caller can use it after the lock is
// released. nullopt means the id is not cached.
std::optional<AccountRecord> FindUser(Session& s, int id) {
    const ClientData& data = s.Client().Data();
    auto lock = data.Lock();
    const AccountRecord* a = data.users.Find(id);
    return a ? std::optional<AccountRecord>(*a) : std::nullopt;
}

int NoSuchUser(int id) {
    return Refuse("no cached user has the id " + std::to_string(id));
}

int PrintUser(Session& s, int id) {
    // If the record has left the cache by now, nothing is printed, yet the command still reports
    // success.
    if (auto a = FindUser(s, id))
        std::cout << JsonLine(*a, s.Client().OwnAccount().id) << "\n" << std::flush;
    return kExitOk;
}

org::UserSelection Selection(Session& s, const std::optional<AccountRecord>& selected) {
    const AccountRecord own = s.Client().OwnAccount();
    // The selection points into the caller's optional, so that optional must outlive it. A user
    // who is not cached gives a null pointer.
    return {s.Client().IsLoggedIn(), own.id, own.level, selected ? &*selected : nullptr};
}

int Fail(const std::optional<org::Refusal>& r) {
    return Refuse(r->message);
}

// The add request carries no id, so the wait matches the first Added notification whose cached
// record has the requested name. The id for printing then comes from that event.
int Add(Session& s, const Flags& f) {
    if (auto r = org::CheckAdd(s.Client().IsLoggedIn())) return Fail(r);
    int level = 0;
    if (!ParseId(*f.Get("--level"), level)) return Refuse("--level must be a number");
    const std::vector<int> offered = org::CreatableLevels(s.Client().OwnAccount().level);
    if (std::find(offered.begin(), offered.end(), level) == offered.end()) {
        std::string list;
        // Offered levels {3, 4} give "3, 4"; an empty list gives "none".
        for (int l : offered) list += (list.empty() ? "" : ", ") + std::to_string(l);
        return Refuse("your account may create accounts of level " +
                      (list.empty() ? "none" : list));
    }
    // The password fills both the password and the confirmation, so the form's match check always
    // passes for a command.
    org::AccountForm form{Gbk(f.Get("--name")), Gbk(f.Get("--password")), Gbk(f.Get("--password")),
                          Gbk(f.Get("--remark")), level};
    if (auto r = org::CheckAccountForm(form)) return Fail(r);
    const std::string name = form.name;
    LinkEvent answer;
    CSocketClient& client = s.Client();
    const int rc = SendAndWait(
        s, requests::AddUser(form.name, form.password, form.remark, form.level),
        [&client, name](const LinkEvent& e) {
            if (e.message != LinkMessage::WM_USERS_CHANGED ||
                e.As<UserChange>() != UserChange::Added)
                return false;
            auto lock = client.Data().Lock();
            const AccountRecord* a = client.Data().users.Find(e.id);
            return a && a->name == name;
        },
        &answer);
    return rc == kExitOk ? PrintUser(s, answer.id) : rc;
}

int Modify(Session& s, int id, const Flags& f) {
    const std::optional<AccountRecord> selected = FindUser(s, id);
    const org::UserSelection sel = Selection(s, selected);
    // When the id is not cached, the no-such-user message replaces the dialog's refusal.
    if (auto r = org::CheckModify(sel)) return selected ? Fail(r) : NoSuchUser(id);
    org::AccountForm form;
    // Flags that are not given keep the cached values, so "modify 7 --remark x" resends the stored
    // name and password.
    form.name = f.Has("--name") ? Gbk(f.Get("--name")) : selected->name;
    form.password = f.Has("--password") ? Gbk(f.Get("--password")) : selected->password;
    form.confirmation = form.password;
    form.remark = f.Has("--remark") ? Gbk(f.Get("--remark")) : selected->remark;
    // The level is fixed in modify mode; the dialog's list still names a level of 1..4.
    form.level =
        selected->level >= kLevel1 && selected->level <= kLevel4 ? selected->level : kLevel1;
    if (auto r = org::CheckAccountForm(form, &selected->password)) return Fail(r);
    // The name check runs after the form check, so a length error is reported before a name clash.
    if (auto r = org::CheckModifiedName(sel, form.name)) return Fail(r);
    const int rc = SendAndWait(
        s, requests::ModifyUser(id, form.name, form.password, form.remark),
        ChangeOf(LinkMessage::WM_USERS_CHANGED, static_cast<int>(UserChange::Modified), id));
    return rc == kExitOk ? PrintUser(s, id) : rc;
}

int Delete(Session& s, int id) {
    const std::optional<AccountRecord> selected = FindUser(s, id);
    // The same substitution as in Modify applies: an uncached id yields the no-such-user message.
    if (auto r = org::CheckDelete(Selection(s, selected)))
        return selected ? Fail(r) : NoSuchUser(id);
    const int rc = SendAndWait(
        s, requests::DeleteUser(id),
        ChangeOf(LinkMessage::WM_USERS_CHANGED, static_cast<int>(UserChange::Deleted), id));
    if (rc == kExitOk) PrintDeleted("user", id);
    return rc;
}

int Superior(Session& s, int id, int superiorId) {
    const std::optional<AccountRecord> selected = FindUser(s, id);
    const org::UserSelection sel = Selection(s, selected);
    // The role is checked before the id is looked up, so an account that is not level-1 gets the
    // role message even for an unknown id.
    if (org::RoleFor(sel.ownLevel) != org::RoleAction::MoveLevel3)
        return Refuse("only a level-1 account may move a level-3 user");
    if (!selected) return NoSuchUser(id);
    if (auto r = org::CheckRole(sel)) return Fail(r);
    {
        const ClientData& data = s.Client().Data();
        // CheckNewSuperior reads the user cache, so the lock is held while it runs and is released
        // before the request is sent.
        auto lock = data.Lock();
        if (auto r = org::CheckNewSuperior(*selected, superiorId, data.users)) return Fail(r);
    }
    const int rc = SendAndWait(
        s, requests::SetSuperior(id, superiorId),
        ChangeOf(LinkMessage::WM_USERS_CHANGED, static_cast<int>(UserChange::SuperiorSet), id));
    return rc == kExitOk ? PrintUser(s, id) : rc;
}

int Units(Session& s, int id, const std::vector<int>& unitIds) {
    const std::optional<AccountRecord> selected = FindUser(s, id);
    const org::UserSelection sel = Selection(s, selected);
    if (org::RoleFor(sel.ownLevel) != org::RoleAction::AllocateUnits)
        return Refuse("only a level-3 account may allocate units");
    if (!selected) return NoSuchUser(id);
    if (auto r = org::CheckRole(sel)) return Fail(r);
    {
        const ClientData& data = s.Client().Data();
        auto lock = data.Lock();
        // Every unit id must be cached, and the first one missing stops the command. An empty list
        // passes and sends an empty allocation.
        for (int unit : unitIds)
            if (!data.units.Find(unit))
                return Refuse("no cached unit has the id " + std::to_string(unit));
    }
    const int rc = SendAndWait(
        s, requests::AllocateUnits(id, unitIds),
        ChangeOf(LinkMessage::WM_USERS_CHANGED, static_cast<int>(UserChange::UnitsAllocated), id));
    return rc == kExitOk ? PrintUser(s, id) : rc;
}

std::string CheckIds(const std::vector<std::string>& words, std::size_t from,
                     std::vector<int>& ids) {
    // Ids are appended as they parse. On a bad word the error is returned, and ids may already
    // hold the earlier ones.
    for (std::size_t i = from; i < words.size(); ++i) {
        int id = 0;
        if (!ParseId(words[i], id)) return "'" + words[i] + "' is not an id";
        ids.push_back(id);
    }
    return {};
}

// Parses the whole command line; run reads the same result.
std::string Parse(const std::vector<std::string>& args, Flags& f, std::vector<int>& ids) {
    // Checks run in order: sub-command, flags, length limits, numeric words, password source, then
    // the per-command counts. The first error is returned.
    if (args.empty()) return "user needs a sub-command: add, modify, delete, superior or units";
    const std::string& sub = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const std::vector<std::string>* allowed = sub == "add"      ? &kAddFlags
                                              : sub == "modify" ? &kModifyFlags
                                                                : nullptr;
    // This empty list gives the other sub-commands no flags to accept.
    static const std::vector<std::string> kNone;
    if (sub != "add" && sub != "modify" && sub != "delete" && sub != "superior" && sub != "units")
        return "unknown user sub-command '" + sub + "'";
    if (std::string e = ParseFlags(rest, allowed ? *allowed : kNone, f); !e.empty()) return e;
    // A password from a file is not read yet, so only a --password given on the command line is
    // checked here.
    if (std::string e = CheckLimits(f); !e.empty()) return e;
    if (std::string e = CheckIds(f.words, 0, ids); !e.empty()) return e;
    if (f.Has("--password") && f.Has("--password-file"))
        return "give --password or --password-file, not both";
    if (sub == "add") {
        if (!f.words.empty()) return "user add takes no ids";
        if (!f.Has("--name") || !(f.Has("--password") || f.Has("--password-file")) ||
            !f.Has("--level"))
            return "user add needs --name, --password-file (or --password) and --level";
    } else if (sub == "modify" || sub == "delete") {
        // For example, "user superior 5" parses ids {5} and is refused for needing two ids.
        if (ids.size() != 1) return "user " + sub + " needs one user id";
    } else if (sub == "superior") {
        if (ids.size() != 2) return "user superior needs the user id and the new superior's id";
    } else if (ids.empty()) {
        return "user units needs the level-4 user's id (then its unit ids)";
    }
    return {};
}

}  // namespace

// This only validates: no session and no network. An empty string means RunUserCommand would get
// past parsing.
std::string CheckUserCommand(const std::vector<std::string>& args) {
    Flags f;
    std::vector<int> ids;
    return Parse(args, f, ids);
}

int RunUserCommand(Session& session, const std::vector<std::string>& args) {
    Flags f;
    std::vector<int> ids;
    // The line is parsed again, and the counts Parse enforces make the ids[0] and ids[1] accesses
    // below sound.
    if (std::string e = Parse(args, f, ids); !e.empty()) return Refuse(e);
    if (auto file = f.Get("--password-file")) {
        // When the login password is also read from standard input ("-"), one stream cannot supply
        // both passwords.
        if (*file == "-" && session.Opts().passwordFile == "-")
            return Refuse("standard input gives one password: the login's or the account's");
        std::string password;
        if (std::string e = ReadPasswordFile(*file, password); !e.empty()) return Refuse(e);
        // The file's password replaces any --password value, so Add and Modify read a single flag.
        // CheckLimits is then rerun, because the file's length was not checked at parse time.
        f.values["--password"] = password;
        if (std::string e = CheckLimits(f); !e.empty()) return Refuse(e);
    }
    const std::string& sub = args[0];
    if (sub == "add") return Add(session, f);
    if (sub == "modify") return Modify(session, ids[0], f);
    if (sub == "delete") return Delete(session, ids[0]);
    if (sub == "superior") return Superior(session, ids[0], ids[1]);
    // For units, ids after the first are unit ids; with only the user id, the list is empty.
    return Units(session, ids[0], std::vector<int>(ids.begin() + 1, ids.end()));
}

const char* UserCommandHelp() {
    return R"(usage: varnexctl [login options] user SUB-COMMAND

  user add --name N (--password-file FILE|- | --password P) --level L [--remark R]
        add an account of level L (the levels your own level may create)
  user modify ID [--name N] [--password-file FILE|- | --password P] [--remark R]
        change an account; fields not given keep their value (the level never changes)
  user delete ID
        delete an account (never your own)
  user superior ID SUPERIOR_ID
        level-1 account: move the level-3 account ID under the level-2 account SUPERIOR_ID
  user units ID [UNIT_ID ...]
        level-3 account: the complete list of units of the level-4 account ID (none: empty)

Each checks its input as the user page's dialogs do (the dialog's message on stderr, exit
2), sends the request and waits for the server's answer; the changed account is printed as
a JSON line like dump's, a delete as {"kind":"user","id":N,"deleted":true}.
Names, passwords and remarks are counted in GBK bytes: names 4 to 30, passwords 6 to 30,
remarks up to 40. --password-file reads the account's password from the first line of FILE
(or of standard input for -) and is the way to prefer: a --password on the command line is
overwritten in the process's arguments at start, but it is in the process list until then
and in the shell's history. A changed account that is your own is printed with its
password hidden ("******"), as dump and the user page show it.
)";
}

}  // namespace cli

#pragma once
// Internal to the store: the SQL condition of a visibility filter.

#include "server/rights.h"
#include "server/sql.h"

#include <string>

namespace server::detail {

// The condition uses ?9 for the viewer's id, so it never collides with other parameters.
inline std::string whereOf(const Filter& f, const std::string& table = {}) {
    switch (f.reach) {
        case Reach::All:
            return "1";
        case Reach::Ancestor1:
            return table + "a1 = ?9";
        case Reach::Ancestor2:
            return table + "a2 = ?9";
        case Reach::Ancestor3:
            return table + "a3 = ?9";
        case Reach::Owner:
            return table + "owner = ?9";
        case Reach::Nothing:
            return "0";
    }
    return "0";
}

inline void bindFilter(Query& q, const Filter& f) {
    if (f.reach != Reach::All && f.reach != Reach::Nothing) q.bind(9, f.id);
}

}  // namespace server::detail

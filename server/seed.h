#pragma once
// Filling a database: the demo data set, generated data sets for benchmarks, and the
// super user of an otherwise empty database. Each runs in one transaction.

#include "server/store.h"

#include <string>

namespace server::seed {

inline constexpr const char* kDemoPassword = "demo2026";

// The readable demo data set (accounts of every level, units, groups, device types,
// a few hundred devices, switching groups, friends, service devices).
bool demo(Store& store, const std::string& today, std::string& error);

// devices devices with proportional accounts (one level-3 account per 200 devices),
// units, groups and service devices, plus the super user "admin".
bool generate(Store& store, int devices, const std::string& today, std::string& error);

// The super user "admin" with the given password.
bool superUser(Store& store, const std::string& password, const std::string& today,
               std::string& error);

}  // namespace server::seed

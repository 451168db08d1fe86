// The store's schema as a list of steps, each taking it one version forward. The same
// statements serve SQLite and PostgreSQL.
#pragma once

#include "class/store/connection.h"

#include <string>
#include <vector>

namespace vclass {

// Step i takes a store from version i to version i + 1.
const std::vector<std::string>& schemaSteps();
// The version this program writes.
int schemaVersion();
// Creates or migrates the schema; refuses a store from a newer program.
void migrate(Connection& db, const std::string& where);

} // namespace vclass

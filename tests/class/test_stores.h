// The stores a class test runs against: a fresh SQLite file, or a fresh database on the
// private PostgreSQL cluster that the class_pg fixture starts (tests/class/pg_cluster.sh).
#pragma once

#include <string>

namespace vclass::testing {

// A new, empty SQLite store's path in a temporary folder of its own.
std::string freshSqliteStore();
// A new, empty database on the test cluster, as a postgresql:// connection string; "" when
// there is no cluster (no file VELTRANO_PG_URL_FILE, which pg_cluster.sh start writes),
// which fails the test under CI and in ./test.
std::string freshPostgresStore();
// Removes an SQLite store's folder; a PostgreSQL one goes with the cluster.
void removeStore(const std::string& where);
// True when a missing cluster must fail the run rather than skip (CI, ./test).
bool toolsRequired();

} // namespace vclass::testing

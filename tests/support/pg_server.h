// A PostgreSQL server of the tests' own, in a temporary folder, for the collector's PostgreSQL
// backend: started on first use, one per test process, a fresh database for each test, and
// stopped when the process ends (a crash included: it is told to quit when its parent dies).
// It listens only on a unix socket in its folder. The server refuses to run as root, so under
// root it runs as the "postgres" user the package creates.
#pragma once

#include <string>

namespace swell::test {

/// A new empty database on the tests' server, as a "postgresql://" connection string; false
/// with `why` when there is no server to be had (not installed, cannot start), which the test
/// reports as its reason to skip: `if (!freshPgDatabase(uri, why)) GTEST_SKIP() << why;`.
bool freshPgDatabase(std::string& uri, std::string& why);

/// Runs `sql` on the database `uri` names; false with `error` when it fails.
bool pgExec(const std::string& uri, const std::string& sql, std::string& error);

}  // namespace swell::test

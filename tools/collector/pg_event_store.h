// The PostgreSQL backend of EventStore, for when one machine is not enough: any number of
// collectors share one database, and the event id's unique key keeps each event once however
// many of them receive it.
#pragma once

#include <memory>
#include <string>

#include "event_store.h"

namespace swell::collector {

/// Whether `--db` text names a PostgreSQL database ("postgresql://..." or "postgres://...")
/// rather than an SQLite file.
bool isPostgresUri(const std::string& text);

/// Where `conninfo` points, without its password or any other option: "postgresql HOST:PORT/DB"
/// as libpq reads it, for logs and errors. Something a reader may see.
std::string describePostgres(const std::string& conninfo);

/// Connects to the database `conninfo` names and makes its tables when it has none of them;
/// null with `error` (naming the host and database, never the password) when it cannot, or
/// when the database holds tables of the same names that are not a collector's.
std::unique_ptr<EventStore> openPostgresStore(const std::string& conninfo, std::string& error);

}  // namespace swell::collector

#pragma once

#include <string>

// A database URL (or libpq's key=value words, or a service name) as it may be shown: who, where
// and which database, never the password. "postgresql://line@db.example/ovov",
// "postgresql://line@/ovov?host=/run/postgresql&port=5433", "service=line". Empty when libpq
// cannot read it.
std::string DatabaseText(const std::string& url);

// Whether the URL holds a password itself (then any user of the computer may read it in the
// process list), and what to tell the user then.
bool HoldsPassword(const std::string& url);
inline constexpr const char* kPasswordInUrlWarning =
    "The --db URL holds a password: every user of this computer can read it in the process list "
    "(/proc/PID/cmdline). Keep it out of the command line: in ~/.pgpass (host:port:database:user:password, "
    "mode 600), in the environment variable PGPASSWORD, or in a service file (~/.pg_service.conf, named "
    "with --db service=NAME).";

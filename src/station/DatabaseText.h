#pragma once

#include <string>

// A database URL (or libpq's key=value words, or a service name) as it may be shown: who, where
// and which database, never the password. "postgresql://line@db.example/ovov",
// "postgresql://line@/ovov?host=/run/postgresql&port=5433", "service=line". Empty when libpq
// cannot read it.
std::string DatabaseText(const std::string& url);

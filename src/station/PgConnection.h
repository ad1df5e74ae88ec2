#pragma once

#include "station/PgResult.h"

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One connection to PostgreSQL through libpq, closed with the object. Every statement takes its
// values as parameters, never as text spliced into it. Not for two threads at once: its owner
// locks.
class PgConnection {
public:
    using Values = std::vector<std::optional<std::string>>;  // nullopt: NULL

    // Connects to `url` (a postgresql:// URL, key=value words or a service name, as libpq takes
    // them; a password comes the ways libpq knows: .pgpass, PGPASSWORD, a service file). An empty
    // text, or why it failed (libpq's words: they hold no password).
    std::string Connect(const std::string& url);
    void Close() { m_conn.reset(); }
    // Whether the connection is there and usable; after a failed statement, whether it was the
    // statement that failed rather than the connection.
    [[nodiscard]] bool Open() const;

    PgResult Exec(const std::string& sql, const Values& values = {});
    // The connection's socket, to wait on for notifications (-1 when closed).
    [[nodiscard]] int Socket() const;
    // Reads what the server has sent, without waiting, and returns the payloads of the
    // notifications (LISTEN) received, oldest first. The connection may be found gone (Open()).
    std::vector<std::string> TakeNotifications();

    // Why the last statement failed, in the server's or libpq's words, on one line.
    [[nodiscard]] std::string ErrorText(const PgResult& result) const;

private:
    struct Finish {
        void operator()(PGconn* conn) const { PQfinish(conn); }
    };
    std::unique_ptr<PGconn, Finish> m_conn;
};

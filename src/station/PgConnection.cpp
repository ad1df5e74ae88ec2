/*
 * Wraps one libpq connection for blocking statements and for notifications. Connect has to succeed
 * first: without a connection Exec returns a default result, Socket -1 and TakeNotifications an
 * empty list. Failures come back as text squeezed to one line, not as exceptions.
 */
#include "station/PgConnection.h"

#include <array>

namespace {

// What libpq says, on one line without its "ERROR:  " and its last line feed.
std::string OneLine(std::string text)
{
    for (const char* prefix : {"ERROR:  ", "FATAL:  "})
        if (text.rfind(prefix, 0) == 0)
            text.erase(0, std::char_traits<char>::length(prefix));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

void IgnoreNotice(void*, const char*) {}

}  // namespace

std::string PgConnection::Connect(const std::string& url)
{
    // Defaults first, then the URL: what it says wins. A station must notice a database that went
    // away within seconds, not when the system's TCP gives up.
    const std::array<const char*, 9> keys{"connect_timeout",     "keepalives",       "keepalives_idle",
                                          "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                          "application_name",    "dbname",           nullptr};
    // Keepalive probes start after 5 idle seconds and follow 2 s apart; sent data left
    // unacknowledged for 10000 ms also ends the connection.
    const std::array<const char*, 9> values{"5", "1", "5", "2", "3", "10000", "ovov station", url.c_str(), nullptr};
    // The final 1 makes libpq read dbname as a whole connection string, not as a plain database
    // name.
    m_conn.reset(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!m_conn)
        return "out of memory";
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        std::string error = OneLine(PQerrorMessage(m_conn.get()));
        m_conn.reset();
        return error;
    }
    PQsetNoticeProcessor(m_conn.get(), IgnoreNotice, nullptr);
    return {};
}

bool PgConnection::Open() const
{
    return m_conn && PQstatus(m_conn.get()) == CONNECTION_OK;
}

PgResult PgConnection::Exec(const std::string& sql, const Values& values)
{
    if (!m_conn)
        return PgResult();
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const std::optional<std::string>& value : values)
        texts.push_back(value ? value->c_str() : nullptr);
    // Values travel apart from the SQL as text, so they need no quoting; a null pointer is SQL
    // NULL. Only one statement fits in a call.
    return PgResult(PQexecParams(m_conn.get(), sql.c_str(), static_cast<int>(texts.size()), nullptr, texts.data(),
                                 nullptr, nullptr, 0));
}

int PgConnection::Socket() const
{
    return m_conn ? PQsocket(m_conn.get()) : -1;
}

std::vector<std::string> PgConnection::TakeNotifications()
{
    std::vector<std::string> payloads;
    if (!m_conn || PQconsumeInput(m_conn.get()) == 0)
        return payloads;
    // PQnotifies hands out only what PQconsumeInput has already read, so the loop never waits;
    // each notification must be freed here.
    while (PGnotify* notify = PQnotifies(m_conn.get())) {
        payloads.emplace_back(notify->extra ? notify->extra : "");
        PQfreemem(notify);
    }
    return payloads;
}

std::string PgConnection::ErrorText(const PgResult& result) const
{
    if (!m_conn)
        return "not connected";
    const std::string message = result.Message();
    // A result without a message falls back to the connection's latest error.
    return message.empty() ? OneLine(PQerrorMessage(m_conn.get())) : OneLine(message);
}

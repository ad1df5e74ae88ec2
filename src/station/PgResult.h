#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>

// The result of one statement, freed with it.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : m_result(result) {}

    // The statement ran (a command, or a query with its rows).
    [[nodiscard]] bool Ok() const
    {
        const ExecStatusType status = m_result ? PQresultStatus(m_result.get()) : PGRES_FATAL_ERROR;
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    [[nodiscard]] int Rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
    [[nodiscard]] bool IsNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }
    [[nodiscard]] std::string Text(int row, int column) const
    {
        return IsNull(row, column) ? std::string() : std::string(PQgetvalue(m_result.get(), row, column));
    }
    [[nodiscard]] std::optional<long long> Number(int row, int column) const
    {
        if (row >= Rows() || IsNull(row, column))
            return std::nullopt;
        return std::stoll(PQgetvalue(m_result.get(), row, column));
    }
    // The server's error code (SQLSTATE, "42501" for a missing right); empty when none.
    [[nodiscard]] std::string State() const { return Field(PG_DIAG_SQLSTATE); }
    [[nodiscard]] std::string Message() const { return Field(PG_DIAG_MESSAGE_PRIMARY); }

private:
    [[nodiscard]] std::string Field(int code) const
    {
        const char* text = m_result ? PQresultErrorField(m_result.get(), code) : nullptr;
        return text ? text : "";
    }

    struct Free {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    std::unique_ptr<PGresult, Free> m_result;
};

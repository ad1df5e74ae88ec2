#pragma once

#include "tests/support/PgServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// The test program's one server, started on first use and ended with the program.
inline PgServer& LineServer()
{
    static PgServer server;
    return server;
}

// A database of the test's own on that server (named after the test), and the roles of the
// docs/production-line.md: ovov_owner creates the tables, ovov_station and ovov_report get the GRANT block's rights.
class LineDatabase {
public:
    LineDatabase()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Names longer than 63 bytes would be cut short by the server.
        const std::string test = std::string(info->test_suite_name()) + "_" + info->name();
        m_name = "line_" + test.substr(0, 40) + "_" + std::to_string(std::hash<std::string>()(test) % 1000000);
        for (char& c : m_name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(LineServer().Error(), "");
        EXPECT_EQ(LineServer().CreateDatabase(m_name), "");
        for (const char* role : {"ovov_owner", "ovov_station", "ovov_report", "ovov_page", "ovov_nobody"})
            if (LineServer()
                    .Column(std::string("SELECT 1 FROM pg_roles WHERE rolname = '") + role + "'", "postgres")
                    .empty()) {
                EXPECT_EQ(LineServer().Exec(std::string("CREATE ROLE ") + role + " LOGIN"), "");
            }
        EXPECT_EQ(Exec("GRANT CREATE ON DATABASE \"" + m_name + "\" TO ovov_owner"), "");
    }

    [[nodiscard]] const std::string& Name() const { return m_name; }
    [[nodiscard]] std::string Url(const std::string& user = "postgres") const { return LineServer().Url(m_name, user); }
    std::string Exec(const std::string& sql) const { return LineServer().Exec(sql, m_name); }
    [[nodiscard]] std::vector<std::string> Column(const std::string& sql) const
    {
        return LineServer().Column(sql, m_name);
    }
    [[nodiscard]] std::string Value(const std::string& sql) const
    {
        const std::vector<std::string> values = Column(sql);
        return values.empty() ? std::string("(none)") : values.front();
    }
    // The GRANT block of docs/production-line.md, as the owner runs it once the tables exist.
    std::string Grant() const
    {
        std::ifstream file(OVOV_GRANTS_SQL);
        const std::string block((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return Exec(block);
    }

private:
    std::string m_name;
};

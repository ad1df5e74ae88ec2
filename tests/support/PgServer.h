#pragma once

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A PostgreSQL 15 server of the tests' own, from Debian's packages: initdb into a temporary
// folder, listening only on a Unix socket in that folder, with the superuser "postgres" and trust
// authentication. The server refuses to run as root, so under root (as in CI) it runs as the
// unprivileged user "nobody". It dies with the process that started it, and its folder is removed
// at the end. Starting waits for the server's own "ready" line, with a generous limit.
class PgServer {
public:
    static constexpr const char* kBinaries = "/usr/lib/postgresql/15/bin";
    static constexpr int kPort = 5432;  // only the socket's name: no TCP

    PgServer()
    {
        char folder[] = "/tmp/ovov-pg-XXXXXX";
        if (!::mkdtemp(folder)) {
            m_error = "no temporary folder";
            return;
        }
        m_folder = folder;
        if (::getuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                m_error = "no user nobody to run the server as";
                return;
            }
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
            if (::chown(folder, m_uid, m_gid) != 0) {
                m_error = "cannot give the folder to nobody";
                return;
            }
        }
        if (!std::filesystem::exists(std::string(kBinaries) + "/initdb")) {
            m_error = std::string(kBinaries) + "/initdb is missing: install postgresql-15 (scripts/setup-deps does)";
            return;
        }
        const int initdb = RunAsServerUser({std::string(kBinaries) + "/initdb", "-D", DataFolder(), "-U", "postgres",
                                            "--auth=trust", "--no-locale", "-E", "UTF8", "--no-sync"},
                                           m_folder + "/initdb.log");
        if (initdb != 0) {
            m_error = "initdb failed: " + ReadFile(m_folder + "/initdb.log");
            return;
        }
        std::ofstream(DataFolder() + "/postgresql.conf", std::ios::app)
            << "listen_addresses = ''\n"
            << "unix_socket_directories = '" << m_folder << "'\n"
            << "port = " << kPort << "\n"
            << "fsync = off\nfull_page_writes = off\nsynchronous_commit = off\n";
        Start();
    }
    ~PgServer()
    {
        Stop(SIGQUIT);
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Empty while the server is usable.
    [[nodiscard]] const std::string& Error() const { return m_error; }

    // libpq's words for a database of this server, as `user`.
    [[nodiscard]] std::string Url(const std::string& database, const std::string& user = "postgres") const
    {
        return "host=" + m_folder + " port=" + std::to_string(kPort) + " dbname=" + database + " user=" + user;
    }
    // The same as a postgresql:// URL, with a password in it (trust authentication ignores it).
    [[nodiscard]] std::string UrlWithPassword(const std::string& database, const std::string& user,
                                              const std::string& password) const
    {
        std::string host;
        for (const char c : m_folder)
            host += c == '/' ? std::string("%2F") : std::string(1, c);
        return "postgresql://" + user + ":" + password + "@" + host + ":" + std::to_string(kPort) + "/" + database;
    }

    // Runs one statement as the superuser; empty, or the server's error.
    std::string Exec(const std::string& sql, const std::string& database = "postgres") const
    {
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(Url(database).c_str()), &PQfinish);
        if (PQstatus(conn.get()) != CONNECTION_OK)
            return PQerrorMessage(conn.get());
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), &PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? std::string()
                                                                       : PQresultErrorMessage(result.get());
    }
    // The first column of every row of a query, as text ("" for NULL).
    std::vector<std::string> Column(const std::string& sql, const std::string& database) const
    {
        std::vector<std::string> values;
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(Url(database).c_str()), &PQfinish);
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), &PQclear);
        if (PQresultStatus(result.get()) == PGRES_TUPLES_OK)
            for (int row = 0; row < PQntuples(result.get()); ++row)
                values.emplace_back(PQgetvalue(result.get(), row, 0));
        return values;
    }
    // A new, empty database.
    std::string CreateDatabase(const std::string& name) const { return Exec("CREATE DATABASE \"" + name + "\""); }

    // Starts the server and waits until it takes connections; false (and Error()) when it did not.
    bool Start()
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return Fail("no pipe");
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            ::dup2(pipeFds[1], STDOUT_FILENO);
            BecomeServerUser();
            if (::chdir(m_folder.c_str()) != 0)  // the test's own folder may be closed to that user
                ::_exit(126);
            // The server ends with the test program, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
            if (::getppid() != parent)
                ::_exit(1);
            const std::string postgres = std::string(kBinaries) + "/postgres";
            const std::string data = DataFolder();
            ::execl(postgres.c_str(), postgres.c_str(), "-D", data.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        {
            std::lock_guard lock(m_outputLock);
            m_ready = false;
            m_exited = false;
        }
        m_reader = std::thread([this, fd = pipeFds[0]] { ReadOutput(fd); });
        std::unique_lock lock(m_outputLock);
        if (!m_outputChanged.wait_for(lock, std::chrono::seconds(60), [this] { return m_ready || m_exited; }) ||
            !m_ready) {
            lock.unlock();
            const std::string output = Output();
            Stop(SIGQUIT);
            return Fail("postgres did not start: " + output);
        }
        m_error.clear();
        return true;
    }
    // Ends the server (SIGINT: a fast shutdown that ends every session; SIGQUIT: at once) and
    // waits for it.
    void Stop(int signal = SIGINT)
    {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    // What the server wrote.
    [[nodiscard]] std::string Output() const
    {
        std::lock_guard lock(m_outputLock);
        return m_output;
    }

private:
    [[nodiscard]] std::string DataFolder() const { return m_folder + "/data"; }

    bool Fail(const std::string& text)
    {
        m_error = text;
        return false;
    }

    void BecomeServerUser() const
    {
        if (::getuid() != 0)
            return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(m_gid) != 0 || ::setuid(m_uid) != 0)
            ::_exit(126);
    }

    int RunAsServerUser(const std::vector<std::string>& args, const std::string& outputPath) const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            BecomeServerUser();
            if (::chdir(m_folder.c_str()) != 0)
                ::_exit(126);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void ReadOutput(int fd)
    {
        char chunk[4096];
        for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
            std::lock_guard lock(m_outputLock);
            m_output.append(chunk, static_cast<std::size_t>(got));
            if (m_output.find("ready to accept connections", m_readyFrom) != std::string::npos) {
                m_ready = true;
                m_readyFrom = m_output.size();
            }
            m_outputChanged.notify_all();
        }
        ::close(fd);
        std::lock_guard lock(m_outputLock);
        m_exited = true;
        m_outputChanged.notify_all();
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string m_folder;
    std::string m_error;
    uid_t m_uid = ::getuid();
    gid_t m_gid = ::getgid();
    pid_t m_pid = -1;

    mutable std::mutex m_outputLock;
    std::condition_variable m_outputChanged;
    std::string m_output;
    std::size_t m_readyFrom = 0;  // where a restart's "ready" line is looked for
    bool m_ready = false;
    bool m_exited = false;
    std::thread m_reader;
};

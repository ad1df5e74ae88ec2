#pragma once

#include <memory>
#include <optional>
#include <string>

// How the line's page is served.
struct LineServeSetup {
    std::string url;  // the line's database, as libpq takes it
    std::optional<std::string> batch;  // one batch, or all
    std::string address = "127.0.0.1";  // where to listen
    int port = 8765;
    std::optional<std::string> token;  // what every request needs, if given
};

// Whether `address` is a loopback address (or "localhost"): only the computer itself reaches it.
bool IsLoopbackAddress(const std::string& address);

// The page of a line: GET only (any other method: 405), every answer with a Content-Security-Policy
// that allows the server's own files alone. "/" the page, "/line.js", "/line.css"; "/snapshot.json"
// the line now; "/events" its events as server-sent events; "/report.csv" and "/report.json" what
// ovov station report gives; with a token, "/login/CODE" takes a one-time link and sets the session
// cookie, "/link" (with the bearer token) makes a new one.
class LineServer {
public:
    static constexpr int kThreads = 64;  // each page's events hold one
    static constexpr int kEventClients = 48;

    explicit LineServer(LineServeSetup setup);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Connects to the database and binds the address (port 0: one the system chooses); an empty
    // text, or why not.
    std::string Start();
    [[nodiscard]] int Port() const;
    // A one-time link's path ("/login/CODE"), with a token only.
    std::string NewLinkPath();
    // Answers requests until Stop() (from another thread).
    void Serve();
    void Stop();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

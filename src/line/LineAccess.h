#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// Who may see the line's page. On a loopback address, anyone who reaches it by a loopback name
// (the Host a browser sends: another name would be a page of elsewhere reaching the server through
// a name of its own). With a token, those who send it as "Authorization: Bearer TOKEN", or a
// browser that opened a one-time link (/login/CODE) and so holds the session cookie it set.
class LineAccess {
public:
    static constexpr const char* kCookie = "ovov_line";
    static constexpr std::chrono::minutes kLinkLife{15};

    // `token`: none, or the token every request needs.
    LineAccess(std::optional<std::string> token, int port);

    [[nodiscard]] bool NeedsToken() const { return m_token.has_value(); }
    // The port chosen, when the server was given 0.
    void SetPort(int port) { m_port = port; }
    // Whether a request with these headers may be answered.
    [[nodiscard]] bool Allows(const std::string& host, const std::string& authorization,
                              const std::string& cookie) const;
    // A new one-time link's code (only with a token).
    std::string NewLink();
    // Takes a link's code, once, while it is fresh: the session's cookie value, or none.
    std::optional<std::string> Redeem(const std::string& code);

private:
    [[nodiscard]] bool LoopbackHost(const std::string& host) const;

    const std::optional<std::string> m_token;
    std::atomic<int> m_port;
    mutable std::mutex m_lock;
    std::map<std::string, std::chrono::steady_clock::time_point> m_links;  // code, made
    std::set<std::string> m_sessions;
};

// The same bytes, compared in a time that does not tell how many agree.
bool SameSecret(const std::string& a, const std::string& b);
// 128 random bits, as hexadecimal.
std::string RandomSecret();

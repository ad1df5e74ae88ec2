/*
 * Decides whether a request may see the page: by loopback host name when there is no token, by
 * bearer token or session cookie when there is one. NewLink stores a one-time code, Redeem trades
 * it for a session value, and Allows later looks for that value in the cookie. Links and sessions
 * share one mutex.
 */
#include "line/LineAccess.h"

#include <cstdio>
#include <random>

bool SameSecret(const std::string& a, const std::string& b)
{
    // The loop runs over all of `a` wherever the first difference lies; a difference in size is
    // noted first, and the ORs cannot undo it.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return differ == 0;
}

std::string RandomSecret()
{
    std::random_device random;
    char text[40];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
    return text;
}

LineAccess::LineAccess(std::optional<std::string> token, int port) : m_token(std::move(token)), m_port(port) {}

bool LineAccess::LoopbackHost(const std::string& host) const
{
    const std::string port = ":" + std::to_string(m_port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"})
        if (host == name || host == name + port)
            return true;
    return false;
}

bool LineAccess::Allows(const std::string& host, const std::string& authorization, const std::string& cookie) const
{
    if (!m_token)
        return LoopbackHost(host);
    const std::string bearer = "Bearer ";
    if (authorization.rfind(bearer, 0) == 0 && SameSecret(authorization.substr(bearer.size()), *m_token))
        return true;
    // "name=value; name=value"
    const std::string name = std::string(kCookie) + "=";
    for (std::size_t at = 0; at < cookie.size();) {
        while (at < cookie.size() && (cookie[at] == ' ' || cookie[at] == ';'))
            ++at;
        // With no further ';' find gives npos, which min turns into the end of the text: "a=1;
        // b=2" yields "a=1", then "b=2".
        const std::size_t end = std::min(cookie.find(';', at), cookie.size());
        const std::string pair = cookie.substr(at, end - at);
        if (pair.rfind(name, 0) == 0) {
            const std::string value = pair.substr(name.size());
            std::lock_guard lock(m_lock);
            for (const std::string& session : m_sessions)
                if (SameSecret(value, session))
                    return true;
        }
        at = end;
    }
    return false;
}

std::string LineAccess::NewLink()
{
    std::string code = RandomSecret();
    std::lock_guard lock(m_lock);
    m_links[code] = std::chrono::steady_clock::now();
    return code;
}

std::optional<std::string> LineAccess::Redeem(const std::string& code)
{
    std::lock_guard lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    // Old links go first, so the search below cannot match one past kLinkLife. Erasing the match
    // under the same lock lets a code work once even when two requests bring it together.
    std::erase_if(m_links, [now](const auto& link) { return now - link.second > kLinkLife; });
    for (auto link = m_links.begin(); link != m_links.end(); ++link)
        if (SameSecret(link->first, code)) {
            m_links.erase(link);
            std::string session = RandomSecret() + RandomSecret();
            m_sessions.insert(session);
            return session;
        }
    return std::nullopt;
}

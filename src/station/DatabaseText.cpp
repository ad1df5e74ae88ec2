/*
 * Turns a connection text into one that can be shown, and tells whether it holds a password. Both
 * go through Options, which lets libpq do the parsing, so URLs and key=value words end up in the
 * same map.
 */
#include "station/DatabaseText.h"

#include <libpq-fe.h>

#include <map>
#include <memory>

namespace {

std::map<std::string, std::string> Options(const std::string& url)
{
    char* error = nullptr;
    // Null when libpq cannot parse the text; the map then stays empty, which DatabaseText passes
    // on as empty text.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(url.c_str(), &error),
                                                                         &PQconninfoFree);
    PQfreemem(error);  // its words may quote the password
    std::map<std::string, std::string> found;
    if (!options)
        return found;
    // The array ends at a null keyword. Options without a value are left out, so finding a key
    // means that it was given.
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (option->val && *option->val)
            found[option->keyword] = option->val;
    return found;
}

}  // namespace

std::string DatabaseText(const std::string& url)
{
    const std::map<std::string, std::string> options = Options(url);
    if (options.empty())
        return {};
    auto value = [&options](const char* key) {
        const auto found = options.find(key);
        return found == options.end() ? std::string() : found->second;
    };
    const std::string service = value("service");
    const std::string host = value("host");
    const std::string port = value("port");
    const std::string user = value("user");
    const std::string dbname = value("dbname");
    if (!service.empty() && host.empty() && dbname.empty())
        return "service=" + service;
    // libpq takes a host that starts with a slash as a socket folder. It cannot stand before the
    // path of a URL, so it moves to the query and takes the port along.
    const bool socketFolder = !host.empty() && host.front() == '/';
    std::string text = "postgresql://" + (user.empty() ? "" : user + "@") + (socketFolder ? "" : host) +
                       (!socketFolder && !port.empty() ? ":" + port : "") + "/" + dbname;
    std::string query;
    if (socketFolder)
        query = "host=" + host + (port.empty() ? "" : "&port=" + port);
    if (!service.empty())
        query += (query.empty() ? "" : "&") + ("service=" + service);
    return query.empty() ? text : text + "?" + query;
}

bool HoldsPassword(const std::string& url)
{
    return Options(url).count("password") > 0;
}

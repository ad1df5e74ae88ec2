/*
 * Serves the line's page over HTTP from the state that LineWatch keeps. Start begins the watch,
 * registers the handlers and binds the address; Serve then answers until Stop. A request first
 * passes the pre-routing handler, which sets the common headers and refuses other methods and
 * callers without access, before a route answers it. An event stream keeps a pool thread while it
 * waits in EventsAfter, so Stop ends the watch before the server.
 */
#include "line/LineServer.h"

#include "line/LineAccess.h"
#include "line/LinePage.h"
#include "line/LineWatch.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <atomic>

namespace {

constexpr const char* kPolicy = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr std::chrono::seconds kKeepAlive{15};  // a comment on an idle event stream

void Plain(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Counts the clients following the events while it lives.
class EventClient {
public:
    explicit EventClient(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~EventClient() { --m_count; }
    EventClient(const EventClient&) = delete;
    EventClient& operator=(const EventClient&) = delete;

private:
    std::atomic<int>& m_count;
};

}  // namespace

bool IsLoopbackAddress(const std::string& address)
{
    if (address == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Member order matters: `watch` and `access` are built from `setup`, so it comes first, and
// `server` comes last so that it is destroyed first, while what its handlers refer to still
// exists.
struct LineServer::Parts {
    explicit Parts(LineServeSetup given)
        : setup(std::move(given)), watch(setup.url, setup.batch), access(setup.token, setup.port)
    {
    }
    LineServeSetup setup;
    LineWatch watch;
    LineAccess access;
    std::atomic<int> eventClients{0};
    httplib::Server server;
};

LineServer::LineServer(LineServeSetup setup) : m_parts(std::make_unique<Parts>(std::move(setup))) {}

LineServer::~LineServer()
{
    Stop();
}

int LineServer::Port() const
{
    return m_parts->setup.port;
}

std::string LineServer::NewLinkPath()
{
    return "/login/" + m_parts->access.NewLink();
}

std::string LineServer::Start()
{
    Parts& p = *m_parts;
    // The database comes first, so a line that cannot be read is reported before an address is
    // taken. If binding fails later, the watch thread is already running, and Stop, which the
    // destructor calls, ends it.
    if (std::string error = p.watch.Start(); !error.empty())
        return error;
    httplib::Server& server = p.server;
    // Owned by the server, which deletes it: its interface takes a pointer it made.
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server.set_pre_routing_handler([&p](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Content-Security-Policy", kPolicy);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
        if (request.method != "GET" && request.method != "HEAD") {
            response.set_header("Allow", "GET, HEAD");
            Plain(response, 405, "This page only shows the line: it takes no changes.");
            return httplib::Server::HandlerResponse::Handled;
        }
        // A browser opening a one-time link has neither token nor cookie yet, so /login/ paths
        // pass here and Redeem judges the code. Without a token there is no such exception, nor
        // such a route.
        const bool login = p.access.NeedsToken() && request.path.rfind("/login/", 0) == 0;
        if (!login && !p.access.Allows(request.get_header_value("Host"), request.get_header_value("Authorization"),
                                       request.get_header_value("Cookie"))) {
            if (p.access.NeedsToken())
                response.set_header("WWW-Authenticate", "Bearer");
            Plain(response, p.access.NeedsToken() ? 401 : 403,
                  p.access.NeedsToken() ? "The line's page needs its token, or a one-time link."
                                        : "The line's page answers only to a loopback name.");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    for (const char* path : {"/", "/line.js", "/line.css"})
        server.Get(path, [](const httplib::Request& request, httplib::Response& response) {
            const LineAsset* asset = FindLineAsset(request.path);
            response.set_content(std::string(asset->body), std::string(asset->type));
        });
    server.Get("/snapshot.json", [&p](const httplib::Request&, httplib::Response& response) {
        response.set_content(p.watch.Snapshot(), "application/json");
    });
    for (const bool csv : {true, false})
        server.Get(csv ? "/report.csv" : "/report.json",
                   [&p, csv](const httplib::Request&, httplib::Response& response) {
                       std::string error;
                       const std::string report = p.watch.Report(csv, error);
                       if (!error.empty())
                           return Plain(response, 503, "The line's database cannot be read now: " + error);
                       response.set_header("Content-Disposition", csv ? "attachment; filename=\"line-report.csv\""
                                                                      : "attachment; filename=\"line-report.json\"");
                       response.set_content(report, csv ? "text/csv; charset=utf-8" : "application/json");
                   });
    server.Get("/events", [&p](const httplib::Request& request, httplib::Response& response) {
        // The limit lies below the 64 threads of the pool: with 48 streams held, 16 threads remain
        // for other requests.
        if (p.eventClients >= kEventClients)
            return Plain(response, 503, "Too many pages follow the line already.");
        // Zero asks EventsAfter for the snapshot first. A reconnecting browser sends the last id
        // it saw; only digits, at most 18 of them, are taken, so stoull can neither throw nor
        // overflow, and anything else starts from the snapshot.
        std::uint64_t after = 0;
        const std::string last = request.get_header_value("Last-Event-ID");
        if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos && last.size() < 19)
            after = std::stoull(last);
        response.set_header("X-Accel-Buffering", "no");
        // Shared because the provider has to be copyable and EventClient is not; the count falls
        // when the last copy of the provider is released, however the stream ended.
        auto client = std::make_shared<EventClient>(p.eventClients);
        response.set_chunked_content_provider(
            "text/event-stream", [&p, after, client](std::size_t, httplib::DataSink& sink) mutable {
                const std::vector<LineWatch::Event> events = p.watch.EventsAfter(after, kKeepAlive);
                if (p.watch.Stopped()) {
                    sink.done();
                    return false;
                }
                // A line starting with a colon is a comment that browsers ignore. Writing one
                // after 15 idle seconds also lets the write fail, and the stream end, when the
                // page has gone.
                std::string text = events.empty() ? ": still watching\n\n" : "";
                for (const LineWatch::Event& event : events) {
                    // One `data:` line is enough because the JSON is dumped without line breaks.
                    // Event 7 goes out as "id: 7", "event: progress", "data: {...}" and an empty
                    // line, which ends the event.
                    text += "id: " + std::to_string(event.number) + "\nevent: " + event.name + "\ndata: " + event.data +
                            "\n\n";
                    after = event.number;
                }
                return sink.write(text.data(), text.size());
            });
    });
    if (p.access.NeedsToken()) {
        server.Get(R"(/login/([0-9a-f]{1,64}))", [&p](const httplib::Request& request, httplib::Response& response) {
            const std::optional<std::string> session = p.access.Redeem(request.matches[1]);
            if (!session)
                return Plain(response, 403, "This link has been used already, or is too old: ask for a new one.");
            // HttpOnly keeps the value from scripts, and SameSite=Strict keeps it off requests
            // that other sites start. The 303 makes the browser fetch "/" with GET, leaving the
            // address with the used code.
            response.set_header("Set-Cookie", std::string(LineAccess::kCookie) + "=" + *session +
                                                  "; Path=/; HttpOnly; SameSite=Strict");
            response.set_redirect("/", 303);
        });
        server.Get("/link", [&p](const httplib::Request&, httplib::Response& response) {
            Plain(response, 200, "/login/" + p.access.NewLink());
        });
    }
    // The test for an empty body keeps the texts that the handlers above gave with their own error
    // statuses.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            Plain(response, response.status, response.status == 404 ? "Not here." : "Not answered.");
    });
    std::string address = p.setup.address;
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    if (p.setup.port == 0) {
        const int chosen = server.bind_to_any_port(address);
        if (chosen <= 0)
            return "cannot listen on " + p.setup.address;
        // Both copies of the port change: Port() reports the one in `setup`, and `access` compares
        // its own with the Host header, where it would otherwise expect "localhost:0".
        p.setup.port = chosen;
        p.access.SetPort(chosen);
    } else if (!server.bind_to_port(address, p.setup.port)) {
        return "cannot listen on " + p.setup.address + ":" + std::to_string(p.setup.port);
    }
    return {};
}

// Needs a Start that returned an empty text, since it listens on the socket bound there; it blocks
// until Stop.
void LineServer::Serve()
{
    m_parts->server.listen_after_bind();
}

void LineServer::Stop()
{
    m_parts->watch.Stop();  // the event streams end first: the server waits for its threads
    m_parts->server.stop();
}

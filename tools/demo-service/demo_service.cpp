/*
 * Runs an HTTPS imitation of an event service on a listening thread of its own, with one handler
 * shared by every method the server registers. Each request is first turned into a RecordedRequest
 * and kept in memory, and optionally appended as a JSON line to a file. It is then answered by a
 * test's override hook if that returns an answer, or else by the JSON command and feed handlers or
 * the HTML pages. The hidden State holds the options, certificates, server and thread, and under
 * one mutex the recorded requests, stored command bodies, hook and stop flag. start must succeed
 * before anything is served; stop, also run by the destructor, wakes delayed handlers, ends the
 * accept loop and closes the record file.
 */
#include "demo_service.h"

#include "certificate_store.h"
#include "http_text.h"
#include "sample_data.h"
#include "web_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace demo {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
// Passed to httplib's ThreadPool in start; each thread holds one kept-alive connection, so this
// bounds how many connections are served at the same time.
constexpr std::size_t kServingThreads = 48;

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first so the subtraction cannot wrap; e.g. "/x/ajax" ends with "ajax",
    // and "jax" does not end with "ajax".
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// httplib adds the peer's and its own address to the request's headers; they never crossed the wire.
bool isPseudoHeader(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Copies what a test needs to inspect: the query is the raw text after the first '?' of the
// target, so "/a?b=1&c" gives "b=1&c", and a target with no '?' leaves it empty.
RecordedRequest recordOf(const httplib::Request& req)
{
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    const std::size_t mark = req.target.find('?');
    if (mark != std::string::npos)
        rec.query = req.target.substr(mark + 1);
    for (const auto& [name, value] : req.headers)
        if (!isPseudoHeader(name))
            rec.headers.emplace_back(name, value);
    rec.body = req.body;
    return rec;
}

void sendJson(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    // Dumps compactly, with no indent, and replaces invalid UTF-8 with U+FFFD instead of throwing,
    // so a request body holding odd bytes can still be echoed in a JSON answer.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJsonType);
}

void sendError(httplib::Response& res, int status, const std::string& message)
{
    // The service challenges like any Basic-protected site; clients must cope with the header.
    if (status == 401)
        res.set_header("WWW-Authenticate", "Basic realm=\"Quorvel\"");
    sendJson(res, status, json{{"error", message}});
}

// Yields nullopt both when the member is absent and when it is not a string, so {"cmd": 5} is
// refused as "no cmd" just like a body with no cmd.
std::optional<std::string> stringMember(const json& body, const char* name)
{
    const auto it = body.find(name);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// A fresh value for each service, so a session cookie lives as long as the service that set it.
std::string newSessionToken()
{
    // Builds 8 groups of 4 lowercase hex digits from the low 16 bits of each draw, 32 characters
    // in all; 0x00ab becomes "00ab", so each group always keeps its 4 digits.
    std::random_device random;
    std::string token;
    for (int i = 0; i < 8; ++i) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(random() & 0xffff));
        token += hex;
    }
    return token;
}

}  // namespace

namespace {

// Keeps the members in reading order in the record file.
json orderedJson(const RecordedRequest& request)
{
    json headers = json::array();
    for (const auto& [name, value] : request.headers)
        headers.push_back({name, value});
    return json{{"method", request.method},
                {"path", request.path},
                {"query", request.query},
                {"headers", headers},
                {"body", request.body}};
}

}  // namespace

nlohmann::json toJson(const RecordedRequest& request)
{
    // Converts the ordered form to plain nlohmann::json by a text round trip; invalid UTF-8 is
    // replaced during the dump, so the parse does not fail on it.
    return nlohmann::json::parse(orderedJson(request).dump(-1, ' ', false, json::error_handler_t::replace));
}

struct DemoService::State {
    Options options;
    // Made once, when the State is built, and handed to WebPages for every page, so the same token
    // stays valid across stop and start of one service.
    std::string session = newSessionToken();
    CertificateFiles certificates;
    std::string ownCertDir;  // made for an empty certDir, removed with the service
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    int recordFd = -1;
    // Set by the serving thread when listen_after_bind returns, so start can tell an accept loop
    // that ended at once from one that has not begun yet.
    std::atomic<bool> listenEnded{false};

    mutable std::mutex mutex;  // guards everything below
    std::vector<RecordedRequest> requests;
    std::vector<nlohmann::json> saved;
    std::vector<nlohmann::json> synced;
    std::set<std::string> knownSongs;
    std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)> hook;
    // Read by the wait predicate; stop sets it and start clears it before the next accept loop
    // runs.
    bool stopping = false;
    std::condition_variable stopped;

    void handle(const httplib::Request& req, httplib::Response& res);
    // Holds an answer back without holding up any other request; a stop must not wait for a long delay
    // to run out.
    void wait(int ms)
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so once stop has set stopping, any later delay
        // returns at once instead of sleeping.
        stopped.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }
    void record(const RecordedRequest& rec);
    void signIn(const httplib::Request& req, httplib::Response& res);
    void command(const httplib::Request& req, httplib::Response& res);
    void requestsFeed(const httplib::Request& req, httplib::Response& res);

    // A request passes only when it carries a parsable Basic header and both the user and the
    // password match.
    bool carries(const httplib::Request& req, const std::string& user, const std::string& password) const
    {
        const auto creds = parseBasic(req.get_header_value("Authorization"));
        return creds && sameSecret(creds->user, user) && sameSecret(creds->password, password);
    }
    bool fromUser(const httplib::Request& req) const { return carries(req, options.user, options.password); }
    bool fromAccount(const httplib::Request& req) const
    {
        return carries(req, options.accountUser, options.accountPassword);
    }
};

void DemoService::State::record(const RecordedRequest& rec)
{
    std::lock_guard lock(mutex);
    requests.push_back(rec);
    // The in-memory copy is kept even with no record file; the file line is written under the same
    // mutex, so lines from this service follow the order of the requests list.
    if (recordFd >= 0) {
        // One write per line on an O_APPEND descriptor keeps lines whole even when two services share a file.
        const std::string line = orderedJson(rec).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(recordFd, line.data(), line.size());
    }
}

void DemoService::State::handle(const httplib::Request& req, httplib::Response& res)
{
    try {
        const RecordedRequest rec = recordOf(req);
        // Recording comes before the latency and before the hook, so a test sees the request even
        // while its answer is still held back or overridden.
        record(rec);
        if (options.latencyMs > 0)
            wait(options.latencyMs);

        std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)> scripted;
        {
            std::lock_guard lock(mutex);
            scripted = hook;
        }
        if (scripted) {
            if (const auto answer = scripted(rec)) {
                if (answer->delayMs > 0)
                    wait(answer->delayMs);
                res.status = answer->status;
                for (const auto& [name, value] : answer->headers)
                    res.set_header(name, value);
                // An override with no content type is sent as text/plain.
                res.set_content(answer->body, answer->contentType.empty() ? "text/plain" : answer->contentType.c_str());
                return;
            }
        }

        const std::string& path = req.path;
        // Any prefix: a first-run profile has another path than the sign-in answers. And "ajax" without
        // its slash, because the MP3 sync window joins its address as publicSite + path + "ajax?open".
        if (req.method == "POST" && endsWith(path, "ajax"))
            return command(req, res);
        if (req.method == "POST" && endsWith(path, "/rss_qmdb"))
            return requestsFeed(req, res);
        if ((req.method == "GET" || req.method == "HEAD") && path == "/index.nsf/login")
            return signIn(req, res);

        // Built afresh for each page request around today's local date, so pages roll over to a
        // new day while the service keeps running.
        const WebPages pages({options.user, options.password, options.dataPath, session},
                             SampleData(SampleData::localToday()));
        WebPage page;
        if (req.method == "GET" || req.method == "HEAD")
            page = pages.get(path, rec.query, req.get_header_value("Cookie"));
        else if (req.method == "POST" && path == "/index.nsf/signin")
            page = pages.postSignIn(req.body);
        else if (req.method == "POST")
            page = pages.notFound(path);
        else {
            res.status = 405;
            res.set_content("Method not allowed\n", "text/plain; charset=utf-8");
            return;
        }
        res.status = page.status;
        if (!page.location.empty())
            res.set_header("Location", page.location);
        if (!page.setCookie.empty())
            res.set_header("Set-Cookie", page.setCookie);
        res.set_content(page.html, kHtmlType);
    } catch (const std::exception&) {
        // The text of an exception may hold request data; the client gets a plain 500.
        sendError(res, 500, "internal error");
    }
}

void DemoService::State::signIn(const httplib::Request& req, httplib::Response& res)
{
    // sendError adds the Basic challenge header for this 401.
    if (!fromUser(req))
        return sendError(res, 401, "unauthorized");
    // The path and type members echo options.dataPath and options.access, so a test can steer what
    // the client believes after signing in.
    sendJson(res, 200,
             json{{"status", 200},
                  {"path", options.dataPath},
                  {"firstName", "Dana"},
                  {"lastName", "Reyes"},
                  {"company", "Night Owl Sound & Light"},
                  {"type", options.access}});
}

void DemoService::State::command(const httplib::Request& req, httplib::Response& res)
{
    // Either credential set passes the first check; each command below then narrows it to the
    // service account or to the DJ.
    const bool user = fromUser(req);
    const bool account = fromAccount(req);
    if (!user && !account)
        return sendError(res, 401, "unauthorized");

    // With exceptions turned off, a malformed body comes back as a discarded value instead of
    // throwing, and leads to a 400.
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return sendError(res, 400, "the body is not a JSON object");
    const auto cmd = stringMember(body, "cmd");
    if (!cmd)
        return sendError(res, 400, "no cmd");

    const SampleData sample(SampleData::localToday());

    if (*cmd == "getEvents") {
        if (!account)
            return sendError(res, 401, "getEvents takes the service account");
        const auto who = stringMember(body, "user");
        const auto access = stringMember(body, "access");
        const auto date = stringMember(body, "date");
        if (!who || !access || !date)
            return sendError(res, 400, "getEvents needs user, access and date");
        // A date that is present but does not parse gets its own 400, apart from the one for
        // missing members.
        const auto day = SampleData::parseServiceDate(*date);
        if (!day)
            return sendError(res, 400, "date must read M/D/YYYY without leading zeros");
        json events = json::array();
        // The sample events belong to the demo DJ; anyone else has an empty calendar.
        if (*who == options.user)
            for (const SampleEvent& e : sample.eventsOn(*day))
                events.push_back(
                    {{"start", e.start}, {"end", e.end}, {"title", e.title}, {"status", e.status}, {"unid", e.unid}});
        return sendJson(res, 200, json{{"events", events}});
    }

    if (*cmd == "getFields") {
        if (!account)
            return sendError(res, 401, "getFields takes the service account");
        const auto uid = stringMember(body, "uid");
        // user and access must be strings, but only the uid picks the event.
        if (!uid || !stringMember(body, "user") || !stringMember(body, "access"))
            return sendError(res, 400, "getFields needs user, access and uid");
        const auto event = sample.findEvent(*uid);
        if (!event)
            return sendError(res, 404, "no event with this uid");
        return sendJson(res, 200,
                        json{{"eventName", event->title},
                             {"locationName", event->location},
                             {"type", event->type},
                             {"startdatetime", event->startDateTime},
                             {"enddatetime", event->endDateTime}});
    }

    if (*cmd == "savePlaylist") {
        if (!user)
            return sendError(res, 401, "savePlaylist takes the DJ's own credentials");
        const auto unid = stringMember(body, "unid");
        const auto songs = body.find("songs");
        if (!unid || songs == body.end() || !songs->is_array())
            return sendError(res, 400, "savePlaylist needs unid and a songs array");
        // Every song is checked before anything is stored, so one non-object song rejects the
        // whole playlist and nothing is kept.
        for (const auto& song : *songs)
            if (!song.is_object())
                return sendError(res, 400, "each song must be an object");
        {
            std::lock_guard lock(mutex);
            // The body already parsed as an object above, so this second parse, into plain json
            // for storage, does not throw here.
            saved.push_back(nlohmann::json::parse(req.body));
        }
        return sendJson(res, 200, json{{"status", "ok"}, {"unid", *unid}, {"count", songs->size()}});
    }

    if (*cmd == "syncSong") {
        if (!user)
            return sendError(res, 401, "syncSong takes the DJ's own credentials");
        const auto title = stringMember(body, "title");
        const auto artist = stringMember(body, "artist");
        if (!title || !artist)
            return sendError(res, 400, "syncSong needs title and artist");
        // The unid comes only from title and artist, so sending the same pair twice reports
        // "created" first and "updated" after; insert's second member is false when the unid is
        // already in the set.
        const std::string unid = SampleData::songUnid(*title, *artist);
        bool known = false;
        {
            std::lock_guard lock(mutex);
            known = !knownSongs.insert(unid).second;
            synced.push_back(nlohmann::json::parse(req.body));
        }
        return sendJson(res, 200, json{{"status", "ok"}, {"unid", unid}, {"action", known ? "updated" : "created"}});
    }

    sendError(res, 400, "unknown cmd");
}

void DemoService::State::requestsFeed(const httplib::Request& req, httplib::Response& res)
{
    if (!fromAccount(req))
        return sendError(res, 401, "unauthorized");
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return sendError(res, 400, "the body is not a JSON object");
    const auto a = stringMember(body, "A");
    const auto f = stringMember(body, "F");
    const auto p = stringMember(body, "P");
    // An absent member compares unequal to a string, so a missing A or F fails the same way as a
    // wrong value.
    if (a != "4" || f != "all" || !p)
        return sendError(res, 400, "the feed takes A \"4\", F \"all\" and P");
    json songs = json::array();
    for (const SampleSong& s : SampleData(SampleData::localToday()).requestsFor(*p))
        songs.push_back({{"title", s.title},
                         {"artist", s.artist},
                         {"album", s.album},
                         {"category", s.category},
                         {"unid", s.unid},
                         {"sortorder", s.sortorder},
                         {"path", s.path}});
    sendJson(res, 200, json{{"songs", songs}});
}

DemoService::DemoService(Options options) : state_(std::make_unique<State>())
{
    // The State exists before the options are moved in, so its session token is already drawn when
    // the constructor returns.
    state_->options = std::move(options);
}

DemoService::~DemoService()
{
    stop();
    // Removal errors are taken into ec and not reported, so a destructor never throws over a
    // folder that is left behind.
    if (!state_->ownCertDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(state_->ownCertDir, ec);
    }
}

void DemoService::start()
{
    State& s = *state_;
    // A stopped service has a joined thread, so start may run again after stop; a second start
    // while running throws.
    if (s.thread.joinable())
        throw std::runtime_error("demo service: already started");
    // A folder made by an earlier start is reused, not made twice.
    if (s.options.certDir.empty() && s.ownCertDir.empty()) {
        // Tests that do not care where certificates live get a private folder that goes with the service.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-demo-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string in place, which is why pattern then holds the
        // real folder name.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("demo service: cannot make a certificate folder");
        s.ownCertDir = pattern;
    }
    s.certificates = ensureCertificates(s.options.certDir.empty() ? s.ownCertDir : s.options.certDir);

    // A client that drops a TLS connection while an answer is written must not end the whole process.
    struct sigaction current {};
    // Only a default SIGPIPE disposition is changed; a handler or ignore set by the host program
    // stays as it is.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);

    // After stop has closed the descriptor, a new start opens the file again, appending to what is
    // already there.
    if (!s.options.recordFile.empty() && s.recordFd < 0) {
        s.recordFd = ::open(s.options.recordFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (s.recordFd < 0)
            throw std::runtime_error("demo service: cannot open the record file " + s.options.recordFile);
    }

    s.server = std::make_unique<httplib::SSLServer>(s.certificates.certFile.c_str(), s.certificates.keyFile.c_str());
    if (!s.server->is_valid())
        throw std::runtime_error("demo service: the TLS set-up failed");
    // A thread serves one connection for as long as it is kept alive, and a sync run keeps up to 16 of
    // them open besides the calendar's, the tag editor's and a test's own: httplib's default of 8 threads
    // would leave requests waiting for a connection to close, and queue them one behind the other.
    s.server->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
    // The handler holds a reference to the State; stop resets the server, and the destructor runs
    // stop, so the server never outlives the State.
    const auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); };
    s.server->Get(".*", handler);
    s.server->Post(".*", handler);
    s.server->Put(".*", handler);
    s.server->Patch(".*", handler);
    s.server->Delete(".*", handler);
    s.server->Options(".*", handler);
    // httplib's default also sets SO_REUSEPORT, which lets a second service bind the same port and
    // silently share its connections; a taken port must be an error instead.
    // TCP_NODELAY, inherited by every accepted connection: an answer goes out as more than one TLS record,
    // and Nagle would hold the last one until the client's delayed ACK, some 40 ms a request on loopback.
    s.server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });

    int bound = -1;
    // bind_to_any_port returns the chosen port or a negative value, while bind_to_port returns
    // only success, which is why the two paths fill bound differently.
    if (s.options.port == 0)
        bound = s.server->bind_to_any_port(s.options.host);
    else if (s.server->bind_to_port(s.options.host.c_str(), s.options.port))
        bound = s.options.port;
    if (bound <= 0) {
        s.server.reset();
        throw std::runtime_error("demo service: cannot listen on " + s.options.host + ":" +
                                 std::to_string(s.options.port));
    }
    s.port = bound;
    {
        std::lock_guard lock(s.mutex);
        // Cleared under the mutex before the new thread starts, so delays on the next run are not
        // cut short by the earlier stop.
        s.stopping = false;
    }
    s.listenEnded = false;
    s.thread = std::thread([&s] {
        s.server->listen_after_bind();
        s.listenEnded = true;
    });
    // httplib's stop() does nothing until the accept loop runs, so a stop right after start would hang.
    while (!s.server->is_running() && !s.listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Reached only when the loop ended before it ever ran; the thread is joined so the service is
    // left stopped and can be started again.
    if (!s.server->is_running()) {
        s.thread.join();
        s.server.reset();
        throw std::runtime_error("demo service: the accept loop ended at once");
    }
}

// Each step checks what exists, so stop is harmless before start and when called twice, as it is
// when a test stops the service and the destructor stops it again.
void DemoService::stop()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    // Wakes every handler sleeping in wait, so a long latency or delayMs does not hold up the join
    // below.
    s.stopped.notify_all();
    if (s.server)
        s.server->stop();
    if (s.thread.joinable())
        s.thread.join();
    s.server.reset();
    if (s.recordFd >= 0) {
        ::close(s.recordFd);
        s.recordFd = -1;
    }
}

int DemoService::port() const
{
    return state_->port;
}

std::string DemoService::baseUrl() const
{
    const std::string& host = state_->options.host;
    const bool v6 = host.find(':') != std::string::npos;
    return "https://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(state_->port);
}

std::string DemoService::caFile() const
{
    return state_->certificates.caFile;
}

std::vector<RecordedRequest> DemoService::requests() const
{
    std::lock_guard lock(state_->mutex);
    // Returns a copy made under the lock, so the caller can read it while requests keep arriving.
    return state_->requests;
}

void DemoService::clearRequests()
{
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

void DemoService::setOverride(std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)> hook)
{
    std::lock_guard lock(state_->mutex);
    state_->hook = std::move(hook);
}

std::vector<nlohmann::json> DemoService::savedPlaylists() const
{
    std::lock_guard lock(state_->mutex);
    return state_->saved;
}

std::vector<nlohmann::json> DemoService::syncedSongs() const
{
    std::lock_guard lock(state_->mutex);
    return state_->synced;
}

}  // namespace demo

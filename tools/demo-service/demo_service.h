#pragma once
// A local HTTPS stand-in of the Quorvel event web service: the sign-in endpoint, the command endpoint,
// the requests feed and a few readable web pages, filled with sample data around today's date.
// Used by the README's run command (a newcomer tries the program without an account) and by tests,
// which read back every request it received.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

struct RecordedRequest {
    std::string method;
    std::string path;   // percent-decoded, as routed
    std::string query;  // raw, without '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct ScriptedAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    int delayMs = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers, e.g. Location or Set-Cookie
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;         // 0: any free port
    std::string certDir;  // where ca.pem, server.pem, server.key are found, or created when missing;
                          // empty: a private temporary folder removed with the service
    std::string user = "demo", password = "demo&mix+1";  // the demo DJ's sign-in and command credentials
    std::string accountUser = "tandrel-app", accountPassword = "app:secret#2";  // service account
    std::string dataPath = "djs/demo.nsf";                                      // the "path" the sign-in answers
    std::string access = "admin";                                               // the "type" the sign-in answers
    std::string recordFile;  // optional: append each request as one JSON line
    int latencyMs = 0;       // every answer is sent this late, as from a service far away; requests overlap
};

// Serialises one recorded request as the single-line JSON object written to the record file.
nlohmann::json toJson(const RecordedRequest& request);

class DemoService {
public:
    explicit DemoService(Options options);
    ~DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    // Binds and serves on a thread of its own; throws std::runtime_error when certificates or the
    // socket cannot be had.
    void start();
    void stop();

    int port() const;
    std::string baseUrl() const;  // "https://<host>:<port>"
    std::string caFile() const;   // the CA certificate a client must trust

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

    // When the hook returns an answer it is sent instead of the normal one (after delayMs); the request
    // is recorded either way. An empty hook removes the override.
    void setOverride(std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)> hook);

    std::vector<nlohmann::json> savedPlaylists() const;  // bodies of accepted savePlaylist commands
    std::vector<nlohmann::json> syncedSongs() const;     // bodies of accepted syncSong commands

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace demo

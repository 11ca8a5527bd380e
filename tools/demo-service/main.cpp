// quorvel-demo-service: serves the demo service until SIGINT or SIGTERM. After binding it prints
// "PORT=<n>" and "CA=<path>" on stdout so that a script can point the program at it.
#include "demo_service.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: quorvel-demo-service [options]\n"
    "A local HTTPS stand-in of the Quorvel event web service, with sample data.\n"
    "\n"
    "  --port N              port to listen on; 0 (default) takes any free port\n"
    "  --host ADDRESS        address to listen on (default 127.0.0.1)\n"
    "  --cert-dir DIR        where ca.pem, server.pem and server.key are kept or created\n"
    "                        (default $XDG_DATA_HOME/Quorvel/demo-service)\n"
    "  --record FILE         append every request, headers included, to FILE as JSON lines\n"
    "  --user NAME           the demo DJ's user name (default demo)\n"
    "  --password TEXT       the demo DJ's password\n"
    "  --account-user NAME   the service account's user name\n"
    "  --account-password T  the service account's password\n"
    "  --access TYPE         the access the sign-in answers: admin, employee, none (default admin)\n"
    "  --data-path PATH      the data path the sign-in answers (default djs/demo.nsf)\n"
    "  --latency MS          send every answer MS milliseconds late, as a service far away\n"
    "                        would; requests still overlap (default 0)\n"
    "  --help                show this text\n"
    "\n"
    "After binding it prints PORT=<n> and CA=<file> and serves until SIGINT or SIGTERM.\n";

// Prints the message and the usage text on stderr. Status 2 marks a bad command line, as distinct
// from the 1 of a failed start.
int usageError(const std::string& message)
{
    std::cerr << "quorvel-demo-service: " << message << "\n" << kUsage;
    return 2;
}

std::string defaultCertDir()
{
    namespace fs = std::filesystem;
    // XDG_DATA_HOME counts only when it is set and non-empty. Otherwise the folder goes under
    // $HOME/.local/share, or under the working directory when HOME is unset or empty.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return (fs::path(data) / "Quorvel" / "demo-service").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local" / "share" / "Quorvel" / "demo-service").string();
}

}  // namespace

int main(int argc, char** argv)
{
    demo::Options options;
    options.certDir = defaultCertDir();
    // The free-text options, each mapped to the field it fills, so one lookup both recognizes the
    // option and stores its value. --port and --latency are handled apart because their values
    // must be numbers.
    const std::map<std::string, std::string*> texts{{"--host", &options.host},
                                                    {"--cert-dir", &options.certDir},
                                                    {"--record", &options.recordFile},
                                                    {"--user", &options.user},
                                                    {"--password", &options.password},
                                                    {"--account-user", &options.accountUser},
                                                    {"--account-password", &options.accountPassword},
                                                    {"--access", &options.access},
                                                    {"--data-path", &options.dataPath}};

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help is checked before the '=' split, so "--help=x" is reported as an unknown option.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        std::string value;
        bool inlineValue = false;
        // Accepts both "--user=demo" and "--user demo". Only arguments starting with "--" are
        // split, and the inline form may give an empty value, as in "--user=".
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const bool known = arg == "--port" || arg == "--latency" || texts.count(arg) != 0;
        if (!known)
            return usageError("unknown option " + arg);
        if (!inlineValue) {
            // A value given separately takes the next argument, even one that itself starts with
            // "--".
            if (i + 1 >= argc)
                return usageError(arg + " needs a value");
            value = argv[++i];
        }
        if (arg == "--port") {
            try {
                std::size_t used = 0;
                // used must cover the whole text, so "80x" is refused. The invalid_argument and
                // out_of_range that stoi throws land in the same catch as the range check.
                const int port = std::stoi(value, &used);
                if (used != value.size() || port < 0 || port > 65535)
                    throw std::out_of_range(value);
                options.port = port;
            } catch (const std::exception&) {
                return usageError("--port takes a number from 0 to 65535");
            }
        } else if (arg == "--latency") {
            try {
                std::size_t used = 0;
                const int latency = std::stoi(value, &used);
                if (used != value.size() || latency < 0 || latency > 60000)
                    throw std::out_of_range(value);
                options.latencyMs = latency;
            } catch (const std::exception&) {
                return usageError("--latency takes a number of milliseconds from 0 to 60000");
            }
        } else {
            *texts.at(arg) = value;
        }
    }
    // Checked after every option is read, since "--cert-dir=" can empty the default.
    if (options.certDir.empty())
        return usageError("--cert-dir must not be empty");
    // The data path is placed after a '/' in page addresses, so a leading '/' would double it.
    if (options.dataPath.empty() || options.dataPath.front() == '/')
        return usageError("--data-path must be a path without a leading '/'");

    // Blocked before the service starts its threads, so that only sigwait below ever takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads created after this call start with the same mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    demo::DemoService service(options);
    try {
        // A failed start, reported as an exception, ends the program with status 1 before anything
        // reaches stdout.
        service.start();
    } catch (const std::exception& e) {
        std::cerr << "quorvel-demo-service: " << e.what() << "\n";
        return 1;
    }
    // std::endl flushes, so a script reading stdout through a pipe sees both lines at once rather
    // than when a buffer fills.
    std::cout << "PORT=" << service.port() << "\n"
              << "CA=" << service.caFile() << std::endl;
    std::cerr << "quorvel-demo-service: serving " << service.baseUrl() << " for the user " << options.user
              << "; stop with Ctrl+C\n";

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives. Which of the two came makes no difference, since
    // both lead to the same stop.
    sigwait(&signals, &received);
    service.stop();
    return 0;
}

/*
 * Runs the service program as a child process and checks what it prints, how it exits and what it
 * keeps out of its output. Program forks and execs the binary with stdout and stderr on pipes.
 * While the child runs, readLine pulls stdout one line at a time under a deadline; wait then reaps
 * the child and drains both pipes into out() and err(). readLine and wait share outBuffer_, so
 * bytes read past the last returned newline still reach out() after wait. The exit codes checked
 * are 0 on a stop signal, 2 on usage errors and 1 when the program cannot listen.
 */
#include "demo_service.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

namespace demo {
namespace {

using test::basicHeader;
using test::Client;
using test::TempDir;

// The program under test, run as a child with its stdout and stderr on pipes.
class Program {
public:
    // argv holds the program path first, then the given arguments, and ends with a null pointer.
    // envp puts the given variables ahead of the inherited environment. Every pointer refers into
    // args, env or environ, all of which live until execve in the child. If either pipe call
    // fails, the constructor throws before any fork happens.
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        // Everything the child needs is built before fork: after it only async-signal-safe calls are made.
        std::vector<char*> argv{const_cast<char*>(DEMO_SERVICE_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The given variables come first: getenv takes the first of two same-named entries.
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        // environ is the process's own environment block; its entries are appended unchanged after
        // the given variables.
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        // In the child, the pipe write ends become descriptors 1 and 2 and the read ends are
        // closed. Exit code 127 is what wait reports when execve itself fails.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent keeps only the read ends. Because it has closed its own write ends, read
        // returns 0 once the child has exited, and drain depends on that to stop.
        out_ = out[0];
        err_ = err[0];
    }
    // A child still running when its test ends is killed and reaped, so no process outlives the
    // test. After wait has run, exited_ keeps the destructor from signalling a pid that has
    // already been reaped.
    ~Program()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // One line of stdout, without its newline; empty when none came within the time.
    std::string readLine(std::chrono::seconds limit = std::chrono::seconds(20))
    {
        // A line already in the buffer is returned before any new read, so several lines that
        // arrived in one read come out one per call. Each read first waits in poll for at most the
        // time left. A timeout, a poll error, end of file and a read error all return an empty
        // string.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (const auto nl = outBuffer_.find('\n'); nl != std::string::npos) {
                std::string line = outBuffer_.substr(0, nl);
                outBuffer_.erase(0, nl + 1);
                // Each returned line is appended to stdout_ with its newline, so out() keeps
                // everything the child printed, in order.
                stdout_ += line + "\n";
                return line;
            }
            // Example: with the default 20 s limit and 19.5 s already spent, left is 500 ms, and
            // poll waits no longer than that.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                return {};
            outBuffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Waits for the end and returns the exit code (or 128 + signal); reads what is left of the output.
    int wait()
    {
        // Blocks until the child ends. It then appends whatever was buffered but never returned as
        // a line, plus whatever is still in the pipe, so out() holds the whole of stdout.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        stdout_ += outBuffer_ + drain(out_);
        outBuffer_.clear();
        stderr_ += drain(err_);
        // Example: exit(2) returns 2, and death by SIGKILL, signal 9, returns 128 + 9 = 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int sig) { ::kill(pid_, sig); }
    const std::string& out() const { return stdout_; }
    const std::string& err() const { return stderr_; }

private:
    // Reads until end of file or an error. The loop ends only because the child has exited and the
    // parent holds no write end of its own.
    static std::string drain(int fd)
    {
        std::string text;
        char buf[512];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        return text;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    // Set by wait; the destructor reads it to decide whether the child still needs killing.
    bool exited_ = false;
    // outBuffer_ holds stdout bytes that have been read but not yet returned as a line. stdout_
    // and stderr_ collect what out() and err() hand back.
    std::string outBuffer_, stdout_, stderr_;
};

// Runs once per stop signal, each time with a fresh folder and a fresh process. The program must
// print exactly a PORT= line and a CA= line, serve an authenticated login and a POST, and exit 0
// on the signal. It must print no password, no header name and no encoded credentials, yet it must
// write the full Authorization header into the record file.
TEST(DemoServiceProgram, PrintsPortAndCaThenServesUntilSignalled)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::string record = (dir.path() / "record.jsonl").string();
        // No --cert-dir: the default folder lies under XDG_DATA_HOME.
        Program program(
            {"--port", "0", "--record", record, "--password", "Pw&only-here#1", "--account-password", "acct+only-here"},
            {"XDG_DATA_HOME=" + dir.path().string()});
        // With port 0 the program picks its own port, and the PORT= line is the only way the test
        // learns which one.
        const std::string portLine = program.readLine();
        const std::string caLine = program.readLine();
        ASSERT_EQ(portLine.rfind("PORT=", 0), 0u) << portLine;
        // substr(5) drops the five characters of "PORT=": for example, "PORT=43117" gives 43117.
        const int port = std::stoi(portLine.substr(5));
        EXPECT_GT(port, 0);
        // With no --cert-dir given, the CA file sits three folders below XDG_DATA_HOME, and the
        // program prints its full path.
        EXPECT_EQ(caLine, "CA=" + (dir.path() / "Quorvel" / "demo-service" / "ca.pem").string());

        // substr(3) drops "CA=", leaving the path of the one CA the client trusts.
        Client client(port, caLine.substr(3));
        EXPECT_EQ(client.get("/index.nsf/login?open", basicHeader("demo", "Pw&only-here#1")).status, 200);
        EXPECT_EQ(client
                      .post("/djs/demo.nsf/rss_qmdb?open", R"({"A":"4","F":"all","P":"x"})",
                            basicHeader("tandrel-app", "acct+only-here"))
                      .status,
                  200);

        // The signal comes only after both requests have been answered, so a clean exit also means
        // the program served before stopping.
        program.signal(sig);
        EXPECT_EQ(program.wait(), 0);
        EXPECT_EQ(program.out(), portLine + "\n" + caLine + "\n") << "stdout holds the two lines and nothing else";
        const std::string printed = program.out() + program.err();
        // substr(6) drops "Basic ", so the bare encoded credentials are searched for on their own.
        for (const std::string& secret :
             std::vector<std::string>{"only-here", "Authorization", basicHeader("demo", "Pw&only-here#1").substr(6)})
            EXPECT_EQ(printed.find(secret), std::string::npos) << secret;

        // Unlike stdout and stderr, the record file must contain the whole Authorization header
        // value.
        std::ifstream in(record);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(all.find(basicHeader("demo", "Pw&only-here#1")), std::string::npos)
            << "the record file has the headers";
    }
}

// Each bad argument list must exit 2, print nothing on stdout and print a usage text on stderr.
// The cases cover an unknown flag, a missing or non-numeric value, ports out of range both ways,
// an absolute data path, an empty certificate folder, a stray argument and latencies out of range.
// --help instead exits 0 and puts its text on stdout.
TEST(DemoServiceProgram, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases{
        {"--bogus"},
        {"--port"},
        {"--port", "abc"},
        {"--port", "70000"},
        {"--port", "-1"},
        {"--data-path", "/abs.nsf"},
        {"--cert-dir", ""},
        {"extra"},
        {"--latency", "soon"},
        {"--latency", "-5"},
        {"--latency", "60001"},
    };
    for (const auto& args : cases) {
        // The trace names the flag and its value, if there is one, because several cases share a
        // flag.
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        Program program(args);
        EXPECT_EQ(program.wait(), 2);
        EXPECT_TRUE(program.out().empty());
        EXPECT_NE(program.err().find("Usage:"), std::string::npos);
    }
    Program help({"--help"});
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(help.out().find("--cert-dir"), std::string::npos);
    EXPECT_NE(help.out().find("--latency MS"), std::string::npos);
}

// An in-process service takes a port first. The program is then started on that same port with the
// same certificate folder, so it must fail to bind, exit 1, print nothing on stdout and report
// "cannot listen" on stderr.
TEST(DemoServiceProgram, ExitsWithOneWhenItCannotListen)
{
    TempDir dir;
    Options options;
    options.certDir = dir.path().string();
    DemoService holder(options);
    holder.start();
    Program program({"--port", std::to_string(holder.port()), "--cert-dir", dir.path().string()});
    EXPECT_EQ(program.wait(), 1);
    EXPECT_TRUE(program.out().empty());
    EXPECT_NE(program.err().find("cannot listen"), std::string::npos);
}

}  // namespace
}  // namespace demo

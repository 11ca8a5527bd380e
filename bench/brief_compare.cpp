// Times two programs that read the same list of files, side by side in alternating rounds, and
// prints files per second for each, their ratio and each one's peak memory.
//   brief_compare ROUNDS LIST NAME_A CMD_A... :: NAME_B CMD_B...
// Each command gets LIST on standard input and its output goes to /dev/null. One untimed round
// warms the cache first; the order within a round alternates so neither program always goes first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    std::string Name;
    std::vector<std::string> Args;
    std::vector<double> Seconds;
    long PeakKiB = 0;
};

// Runs the program once; false when it could not run or did not exit with 0.
bool Run(Program& P, const std::string& List, const char* Output, bool Timed)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int in = ::open(List.c_str(), O_RDONLY);
        const int out = ::open(Output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        std::vector<char*> argv;
        for (auto& a : P.Args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (Timed)
        P.Seconds.push_back(seconds);
    P.PeakKiB = std::max(P.PeakKiB, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

size_t Lines(const char* Path)
{
    std::ifstream in(Path);
    size_t n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: brief_compare ROUNDS LIST NAME_A CMD_A... :: NAME_B CMD_B...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string list = argv[2];
    Program programs[2];
    int which = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "::") == 0) {
            which = 1;
        } else if (programs[which].Name.empty()) {
            programs[which].Name = argv[i];
        } else {
            programs[which].Args.push_back(argv[i]);
        }
    }
    if (programs[0].Args.empty() || programs[1].Args.empty() || rounds < 1) {
        std::fprintf(stderr, "brief_compare: two commands needed\n");
        return 2;
    }
    const size_t files = Lines(list.c_str());

    // The untimed round warms the cache and checks that each program gives a line per file.
    for (auto& p : programs) {
        const std::string output = "/tmp/brief_compare." + std::to_string(::getpid());
        if (!Run(p, list, output.c_str(), false)) {
            std::fprintf(stderr, "brief_compare: %s failed\n", p.Name.c_str());
            return 1;
        }
        const size_t lines = Lines(output.c_str());
        ::unlink(output.c_str());
        if (lines != files) {
            std::fprintf(stderr, "brief_compare: %s printed %zu lines for %zu files\n", p.Name.c_str(), lines, files);
            return 1;
        }
    }
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            Program& p = programs[(r + k) % 2];
            if (!Run(p, list, "/dev/null", true)) {
                std::fprintf(stderr, "brief_compare: %s failed\n", p.Name.c_str());
                return 1;
            }
        }
    }
    std::printf("%zu files, %d alternating rounds on a warm cache\n", files, rounds);
    double rate[2];
    for (int k = 0; k < 2; ++k) {
        const Program& p = programs[k];
        const double median = Median(p.Seconds);
        const double best = *std::min_element(p.Seconds.begin(), p.Seconds.end());
        rate[k] = files / median;
        std::printf("%-8s %9.0f files/s (median %.3f s, best %.3f s, %.0f files/s)  peak memory %ld KiB\n",
                    p.Name.c_str(), rate[k], median, best, files / best, p.PeakKiB);
    }
    std::printf("ratio %s/%s: %.2f\n", programs[0].Name.c_str(), programs[1].Name.c_str(), rate[0] / rate[1]);
    return 0;
}

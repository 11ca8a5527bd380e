// qvtag: shows the tags of audio files.
//   qvtag show [--json] FILE...   one report per file, in argument order
//   qvtag show [--json] -         file names read from standard input, one per line
// Exit status 0, or 2 on a usage error.
#include <iostream>
#include <string>
#include <vector>

#include "tag_report.h"

namespace {

int Usage()
{
    std::cerr << "usage: qvtag show [--json] FILE...\n"
                 "       qvtag show [--json] -    (file names from standard input)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        Usage();
        return 0;
    }
    if (command != "show")
        return Usage();

    bool json = false;
    bool optionsDone = false;
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--json") {
            json = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "qvtag: unknown option " << arg << "\n";
            return Usage();
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty())
        return Usage();

    const auto show = [json](const std::string& name) {
        if (json)
            std::cout << qvtag::ShowJson(name) << "\n";
        else
            std::cout << qvtag::ShowText(name);
        std::cout.flush();
    };
    for (const auto& name : names) {
        if (name != "-") {
            show(name);
            continue;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                show(line);
        }
    }
    return 0;
}

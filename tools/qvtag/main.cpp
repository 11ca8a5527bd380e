// qvtag: shows and sets the tags of audio files.
//   qvtag show [--json|--brief] FILE...   one report per file, in argument order
//   qvtag show [--json|--brief] -         file names read from standard input, one per line
//   qvtag set FILE [--v1 FIELD=VALUE]... [--v2 ID=VALUE]...
//             [--v2-comment TEXT [--v2-comment-lang LLL] [--v2-comment-desc D]]
//   qvtag --help | --version
// Exit status 0; for set, 1 when a save failed or was refused (an ID3v2 tag that could not be read
// whole is never written); 2 on a usage error.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

#include "tag_report.h"
#include "tandrel_version.h"

namespace {

// The usage text: on standard output when asked for, on standard error after a mistake.
int Usage(std::ostream& out = std::cerr)
{
    out << "usage: qvtag show [--json|--brief] FILE...\n"
           "       qvtag show [--json|--brief] -    (file names from standard input)\n"
           "       qvtag set FILE [--v1 FIELD=VALUE]... [--v2 ID=VALUE]...\n"
           "                 [--v2-comment TEXT [--v2-comment-lang LLL] [--v2-comment-desc D]]\n"
           "  FIELD: title, artist, album, year, comment, genre or track; ID: a four-character frame id\n"
           "  --brief prints one line per file: file, title, artist, album, year, genre, play time,\n"
           "  bitrate and unid, separated by tabs\n"
           "       qvtag --help | --version\n";
    return 2;
}

int Show(int argc, char** argv)
{
    enum class Format { Text, Json, Brief } format = Format::Text;
    bool optionsDone = false;
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--json") {
            format = Format::Json;
        } else if (!optionsDone && arg == "--brief") {
            format = Format::Brief;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "qvtag: unknown option " << arg << "\n";
            return Usage();
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty())
        return Usage();

    qvtag::BriefReporter brief;
    const auto show = [&](const std::string& name) {
        switch (format) {
        case Format::Json:
            std::cout << qvtag::ShowJson(name) << "\n";
            std::cout.flush();
            break;
        case Format::Text:
            std::cout << qvtag::ShowText(name);
            std::cout.flush();
            break;
        case Format::Brief:
            // Lines are whole, so a long list is written in large pieces rather than a flush each.
            std::cout << brief.Line(name);
            break;
        }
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
    std::cout.flush();
    return 0;
}

int Set(int argc, char** argv)
{
    qvtag::SetRequest request;
    bool hasLanguage = false, hasDescription = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        const auto assignment = [&](std::vector<std::pair<std::string, std::string>>& list) {
            std::string text;
            if (!value(text))
                return false;
            const auto eq = text.find('=');
            if (eq == std::string::npos)
                return false;
            list.emplace_back(text.substr(0, eq), text.substr(eq + 1));
            return true;
        };
        bool ok = true;
        if (arg == "--v1") {
            ok = assignment(request.V1);
        } else if (arg == "--v2") {
            ok = assignment(request.V2);
        } else if (arg == "--v2-comment") {
            ok = value(request.Comment);
            request.HasComment = true;
        } else if (arg == "--v2-comment-lang") {
            ok = value(request.CommentLanguage);
            hasLanguage = true;
        } else if (arg == "--v2-comment-desc") {
            ok = value(request.CommentDescription);
            hasDescription = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "qvtag: unknown option " << arg << "\n";
            return Usage();
        } else if (request.FileName.empty()) {
            request.FileName = arg;
        } else {
            std::cerr << "qvtag: set takes one file\n";
            return Usage();
        }
        if (!ok) {
            std::cerr << "qvtag: " << arg << " needs a value" << (arg == "--v1" || arg == "--v2" ? " NAME=VALUE" : "")
                      << "\n";
            return Usage();
        }
    }
    if ((hasLanguage || hasDescription) && !request.HasComment) {
        std::cerr << "qvtag: --v2-comment-lang and --v2-comment-desc go with --v2-comment\n";
        return Usage();
    }
    const std::string problem = qvtag::CheckSetRequest(request);
    if (!problem.empty()) {
        std::cerr << "qvtag: " << problem << "\n";
        return Usage();
    }
    std::string report, problems;
    const bool ok = qvtag::RunSet(request, report, problems);
    std::cout << report;
    std::cout.flush();
    std::istringstream lines(problems);
    for (std::string line; std::getline(lines, line);)
        std::cerr << "qvtag: " << line << "\n";
    return ok ? 0 : 1;
}

}  // namespace

int Run(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    // Reading a name must not flush the lines written so far.
    std::cin.tie(nullptr);
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        Usage(std::cout);
        return 0;
    }
    if (command == "--version") {
        std::cout << "qvtag " << TANDREL_VERSION << "\n";
        return 0;
    }
    if (command == "show")
        return Show(argc, argv);
    if (command == "set")
        return Set(argc, argv);
    return Usage();
}

#ifdef _WIN32
namespace {

// The arguments as UTF-8, the text every part of this program and the tag library takes: the narrow
// ones main receives come through the ANSI code page, which turns most of the world's letters into
// "?", so the wide command line is read instead.
std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(std::wcslen(wide[i]));
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<size_t>(size), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], length, text.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(text));
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace

int main()
{
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // UTF-8 out, byte for byte as on other systems: a console is told so, a pipe or a file gets the bytes,
    // and lines end in a plain line feed.
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    return Run(static_cast<int>(arguments.size()), argv.data());
}
#else
int main(int argc, char** argv)
{
    return Run(argc, argv);
}
#endif

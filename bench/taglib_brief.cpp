// The benchmark peer: TagLib doing the reads of "qvtag show --brief" (the ID3v1 texts, the ID3v2
// texts that replace them, the unid, the running time and the bitrate) and printing the same kind of
// line per file. File names come as arguments or, for "-", from standard input.
#include <cstdio>
#include <iostream>
#include <string>

#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tpropertymap.h>

namespace {

// Gives the first frame listed under Id, as UTF-8 text, or an empty string when the tag has no
// such ID or its list is empty; any later frames of the same ID are not read.
std::string Text(const TagLib::ID3v2::Tag& Tag, const char* Id)
{
    const auto& map = Tag.frameListMap();
    const auto it = map.find(Id);
    if (it == map.end() || it->second.isEmpty())
        return {};
    return it->second.front()->toString().to8Bit(true);
}

void Report(const std::string& Name, std::string& Out)
{
    std::string title, artist, album, year, genre, unid;
    long length = 0;
    int bitrate = 0;
    {
        // The inner block destroys the file before the line is formatted; an invalid file leaves
        // every column empty, the time at "00:00" and the bitrate at 0.
        TagLib::MPEG::File file(Name.c_str(), true, TagLib::AudioProperties::Average);
        if (file.isValid()) {
            if (auto* v1 = file.ID3v1Tag(false)) {
                title = v1->title().to8Bit(true);
                artist = v1->artist().to8Bit(true);
                album = v1->album().to8Bit(true);
                // A year of 0 stands for no year, so the column stays empty rather than showing
                // "0".
                year = v1->year() ? std::to_string(v1->year()) : std::string();
                genre = v1->genre().to8Bit(true);
            }
            if (auto* v2 = file.ID3v2Tag(false)) {
                // ID3v2 text replaces the ID3v1 column only when it is non-empty, so an empty
                // ID3v2 frame keeps the ID3v1 value.
                const auto replace = [](std::string& column, std::string text) {
                    if (!text.empty())
                        column = std::move(text);
                };
                replace(title, Text(*v2, "TIT2"));
                replace(album, Text(*v2, "TALB"));
                replace(year, Text(*v2, "TDRC"));
                replace(genre, v2->genre().to8Bit(true));
                unid = Text(*v2, "TMED");
            }
            if (auto* audio = file.audioProperties()) {
                length = audio->lengthInMilliseconds();
                bitrate = audio->bitrate();
            }
        }
    }
    char time[32];
    // Hours are dropped: 3 725 000 ms is 3725 s, giving (3725 % 3600) / 60 = 2 and 3725 % 60 = 5,
    // so "02:05".
    std::snprintf(time, sizeof time, "%02ld:%02ld", (length / 1000 % 3600) / 60, length / 1000 % 60);
    Out += Name + '\t' + title + '\t' + artist + '\t' + album + '\t' + year + '\t' + genre + '\t' + time + '\t' +
           std::to_string(bitrate) + '\t' + unid + '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    // Unsyncing speeds up std::getline on std::cin; output goes through fwrite on stdout, not
    // through std::cout.
    std::ios::sync_with_stdio(false);
    std::string out;
    const auto flush = [&out] {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    };
    // Lines build up in one string and are written once it passes 64 KiB, which keeps write calls
    // few.
    const auto report = [&](const std::string& name) {
        Report(name, out);
        if (out.size() > 65536)
            flush();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A "-" reads names from standard input, one per line, and skips blank lines; a second "-"
        // finds the input already used up.
        if (arg != "-") {
            report(arg);
        } else {
            std::string line;
            while (std::getline(std::cin, line))
                if (!line.empty())
                    report(line);
        }
    }
    // Writes whatever is left below the 64 KiB threshold.
    flush();
    return 0;
}

#include "mp3_builder.h"

#include "id3v1_tag.h"
#include "id3v2_tag.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace tandrel::id3;

namespace tagtest {

std::string LameClip(const std::string& folder, int seconds)
{
    const std::string clip = folder + "/clip-" + std::to_string(seconds) + "s.mp3";
    if (fs::exists(clip))
        return clip;
    if (std::system("lame --version > /dev/null 2>&1") != 0)
        return {};
    fs::create_directories(folder);
    const std::string raw = folder + "/clip.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        const int rate = 44100;
        for (int i = 0; i < rate * seconds; ++i) {
            const auto s = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 330 * i / rate));
            out.put(static_cast<char>(s & 0xFF));
            out.put(static_cast<char>((s >> 8) & 0xFF));
        }
    }
    const std::string cmd = "lame --quiet -r -s 44.1 --bitwidth 16 -m m -b 64 '" + raw + "' '" + clip +
                            ".part' && mv '" + clip + ".part' '" + clip + "'";
    const bool made = std::system(cmd.c_str()) == 0;
    fs::remove(raw);
    return made ? clip : std::string();
}

bool WriteMp3(const std::string& clip, const std::string& path, const Mp3Tags& tags)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (!fs::copy_file(clip, path, fs::copy_options::overwrite_existing, error))
        return false;
    const std::pair<const char*, const std::u16string*> frames[] = {
        {"TIT2", &tags.tit2}, {"TPE1", &tags.tpe1}, {"TALB", &tags.talb}, {"TYER", &tags.tyer},
        {"TCON", &tags.tcon}, {"TMED", &tags.tmed}, {"TRCK", &tags.trck},
    };
    TID3v2Tag v2;
    bool anyFrame = false;
    for (const auto& [id, text] : frames) {
        if (!text->empty()) {
            v2.SetUnicodeText(id, *text);
            anyFrame = true;
        }
    }
    if (!tags.comm.empty()) {
        v2.SetUnicodeComment("COMM", tags.comm, TextToLanguageID(tags.commLanguage), tags.commDescription);
        anyFrame = true;
    }
    if (tags.v2 && anyFrame && v2.SaveToFile(path) != TID3v2SaveResult::Saved)
        return false;
    if (tags.v1) {
        TID3v1Tag v1;
        v1.Title = tags.title;
        v1.Artist = tags.artist;
        v1.Album = tags.album;
        v1.Year = tags.year;
        v1.Genre = tags.genre;
        v1.Comment = tags.comment;
        v1.Track = static_cast<uint8_t>(tags.track);
        if (v1.SaveToFile(path) != TID3v1SaveResult::Saved)
            return false;
    }
    return true;
}

}  // namespace tagtest

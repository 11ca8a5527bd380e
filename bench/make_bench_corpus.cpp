// Writes the benchmark corpus: COUNT MP3 files made of the lame-encoded clips in CLIPS, each with
// its own mix of tags as a DJ's collection has them: ID3v1 only, version 2.3 or 2.4 in several text
// encodings, with and without cover art, with and without an ID3v1 tag, various padding.
//   make_bench_corpus CLIPS OUT COUNT
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "corpus_text.h"

using namespace tagtest;
using benchcorpus::TextContent;
namespace fs = std::filesystem;

namespace {

Bytes ReadFile(const fs::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::u16string U16(const std::string& Ascii)
{
    return std::u16string(Ascii.begin(), Ascii.end());
}

const char* const Artists[] = {"Daft Punk", "Nina Simone", "The Prodigy", "Caf\xE9 del Mar", "Aphex Twin",
                               "Roxette",   "Bj\xF6rk",    "DJ Shadow",   "Moderat",         "Kraftwerk"};

}  // namespace

int main(int argc, char** argv)
{
    // Exits with status 2 on a wrong argument count and with 1 when CLIPS holds no clips, so a
    // calling script can tell the two apart.
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_bench_corpus CLIPS OUT COUNT\n");
        return 2;
    }
    std::vector<Bytes> clips;
    std::vector<fs::path> names;
    // Only the top level of CLIPS is scanned, and only a lowercase ".mp3" extension counts.
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.path().extension() == ".mp3")
            names.push_back(entry.path());
    // directory_iterator gives no fixed order, so sorting is what makes clip i % size the same
    // file on every machine; with the fixed seed below, the whole corpus comes out identical on
    // each run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        clips.push_back(ReadFile(name));
    if (clips.empty()) {
        std::fprintf(stderr, "make_bench_corpus: no clips in %s\n", argv[1]);
        return 1;
    }
    const fs::path out(argv[2]);
    fs::create_directories(out);
    // std::stoi throws on a COUNT that is not a number; zero or a negative count writes no file
    // but still creates OUT.
    const int count = std::stoi(argv[3]);
    // A fixed seed gives the same encodings, pictures and padding on each run. Every draw below
    // shares this stream, so adding or reordering a draw changes all later files.
    std::mt19937 random(20261215);
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Artist and kind both come from i % 10, so each artist name always goes with the same tag
        // layout.
        const std::string artistAnsi = Artists[i % 10];
        std::u16string artist;  // the Latin-1 bytes as code points
        for (const unsigned char c : artistAnsi)
            artist.push_back(c);
        // Every third track (i = 0, 3, 6, …) gets a title with characters outside ASCII, one of
        // them outside Latin-1, so the text encodings of the ID3v2 frames differ in their bytes.
        const std::u16string title =
            U16("Track " + n + " ") + (i % 3 == 0 ? u"(Extended Mix \u2013 \u00E9dit)" : u"Radio Edit");
        const std::u16string album = U16("Album " + std::to_string(i % 97));
        // Kind 0 has no ID3v2 tag; 1–4 and 8 get version 2.3; 5, 6, 7 and 9 get version 2.4; 8 and
        // 9 carry a picture; 6 and 9 have no ID3v1 tag.
        const int kind = i % 10;
        Bytes file;
        if (kind != 0) {
            const bool v24 = kind >= 5 && kind != 8;
            // Four encodings are drawn for 2.4 and two for 2.3; the draw happens only for kinds
            // 1–9, so kind 0 files take nothing from the random stream.
            const int encoding = v24 ? static_cast<int>(random() % 4) : static_cast<int>(random() % 2);
            const auto frame = [v24](const char* id, const Bytes& data) {
                return v24 ? Frame24(id, data) : Frame23(id, data);
            };
            // Year, genre, track and encoder text are ASCII and always use encoding 0. Year runs
            // 1970–2024, genre "(0)"–"(149)", track 1–20.
            Bytes body = frame("TIT2", TextContent(title, encoding)) + frame("TPE1", TextContent(artist, encoding)) +
                         frame("TALB", TextContent(album, encoding)) +
                         frame(v24 ? "TDRC" : "TYER", TextContent(U16(std::to_string(1970 + i % 55)), 0)) +
                         frame("TCON", TextContent(U16("(" + std::to_string(i % 150) + ")"), 0)) +
                         frame("TRCK", TextContent(U16(std::to_string(i % 20 + 1)), 0)) +
                         frame("TENC", TextContent(u"LAME 3.100", 0)) +
                         frame("COMM", B({0}) + S("eng") + B({0}) + S("ripped for the gig " + n));
            // Only even-numbered files get the extra TMED frame, which varies the frame count
            // within one kind.
            if (i % 2 == 0)
                body = body + frame("TMED", TextContent(U16(std::to_string(100000 + i)), 0));
            // Beside kinds 8 and 9, every i divisible by 13 gets a picture, but only when it has
            // an ID3v2 tag: i = 13 (kind 3) does, i = 130 (kind 0) does not.
            if (kind == 8 || kind == 9 || i % 13 == 0) {
                // 15 000 to 59 999 bytes of random data.
                Bytes picture(15000 + random() % 45000);
                for (auto& b : picture)
                    b = static_cast<uint8_t>(random());
                body = body + frame("APIC", B({0}) + S("image/jpeg") + B({0, 3, 0}) + picture);
            }
            // Padding is drawn between 0 and 4096 bytes.
            file = Tag(v24 ? 4 : 3, 0, body, random() % 4097);
        }
        // The audio follows the ID3v2 tag, and for kind 0 stands alone.
        file = file + clips[static_cast<size_t>(i) % clips.size()];
        if (kind != 9 && kind != 6) {
            file = file + V1Tag({.Title = "Track " + n,
                                 .Artist = artistAnsi,
                                 .Album = "Album " + std::to_string(i % 97),
                                 .Year = std::to_string(1970 + i % 55),
                                 .Comment = "v1",
                                 .Track = i % 20 + 1,
                                 .Genre = static_cast<int>(i % 150)});
        }
        // Names are zero-padded to five digits: i = 42 gives "song00042.mp3"; from 100 000 on the
        // number has no padding and names stay unique.
        const fs::path path = out / ("song" + std::string(5 - std::min<size_t>(5, n.size()), '0') + n + ".mp3");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    return 0;
}

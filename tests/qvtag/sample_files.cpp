// Writes a folder of tagged files, byte for byte the same on every system, so that the reports qvtag
// makes of them on two systems can be compared:   qvtag_sample_files FOLDER
// Names are UTF-8 and include letters beyond any ANSI code page.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tag_builder.h"

using namespace tagtest;

namespace {

// An ID3v2.3 text body: encoding byte 0, then the bytes of Value with no terminator.
Bytes Text23(const std::string& Value)
{
    return B({0}) + S(Value);
}

// Encoding 1 with the little-endian byte-order mark. Unlike the test helper of the same name, no
// terminating zeros follow.
Bytes Utf16Text(std::u16string_view Value)
{
    return B({1, 0xFF, 0xFE}) + Utf16LE(Value);
}

// Encoding 3 (UTF-8), used here only in the version 2.4 tag.
Bytes Utf8Text(const std::string& Value)
{
    return B({3}) + S(Value);
}

// Frames identical MPEG-1 Layer III frames back to back; 0 gives an empty buffer.
Bytes Audio(size_t Frames)
{
    Bytes out;
    for (size_t i = 0; i < Frames; ++i)
        out = out + MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    return out;
}

// Audio whose bytes include every value, line ends and the old end-of-file mark among them.
Bytes EveryByte()
{
    // The leading frame lets the audio search find MPEG audio before the raw bytes. The four
    // rounds add 1024 bytes, each value 0 through 255 four times.
    Bytes out = MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b)
            out.push_back(static_cast<uint8_t>(b));
    return out + B({0x0D, 0x0A, 0x1A, 0x0A, 0x0D});
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the folder; anything else prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvtag_sample_files FOLDER\n");
        return 2;
    }
    const std::string u8folder = argv[1];
    // The argument's bytes are taken as UTF-8 through u8string, so the path does not depend on the
    // system's narrow encoding.
    const std::filesystem::path folder(std::u8string(u8folder.begin(), u8folder.end()));
    // Creates any missing parents; an existing folder is accepted, and its files of the same names
    // are overwritten.
    std::filesystem::create_directories(folder);

    const Bytes v1 = V1Tag({.Title = "Old Title",
                            .Artist = "Old Artist",
                            .Album = "Album",
                            .Year = "1999",
                            .Comment = "v1 comment",
                            .Track = 7,
                            .Genre = 17});
    // One MPEG frame carrying a Xing header that claims 1200 frames, placed between the UTF-16 tag
    // and 40 plain frames.
    const Bytes xing = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Xing", 1200, B({0x24, 0x00, 0x48})));
    // One layout per file: ID3v1 only, Latin-1 v2.3 with padding, UTF-16 and UTF-8 texts under
    // non-ASCII names, v2.2, raw bytes, Lyrics3, no tags, and two files that are no MP3 at all. In
    // the unsynchronised file, flag 0x80 marks a v2.3 tag whose frames Unsync escapes, covering
    // the FF E0 bytes in the title.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"v1 only.mp3", Audio(20) + v1},
        {"v23 latin1.mp3", Tag(3, 0,
                               Frame23("TIT2", Text23("Plain Title")) + Frame23("TPE1", Text23("Plain Artist")) +
                                   Frame23("TALB", Text23("Album")) + Frame23("TYER", Text23("2001")) +
                                   Frame23("TCON", Text23("(17)Rock")) + Frame23("TRCK", Text23("3/12")) +
                                   Frame23("COMM", B({0}) + S("eng") + B({0}) + S("a comment")),
                               256) +
                               Audio(30) + v1},
        {"Beyoncé – Déjà Vu.mp3", Tag(3, 0,
                                      Frame23("TIT2", Utf16Text(u"Déjà Vu")) + Frame23("TPE1", Utf16Text(u"Beyoncé")) +
                                          Frame23("TBPM", Text23("128")) + Frame23("TKEY", Text23("8A")),
                                      100) +
                                      xing + Audio(40)},
        {"東京 Night 夜.mp3",
         Tag(4, 0,
             Frame24("TIT2", Utf8Text("東京の夜")) + Frame24("TPE1", Utf8Text("アーティスト")) +
                 Frame24("TDRC", Utf8Text("2020-05-01")) + Frame24("TXXX", Utf8Text("MOOD") + B({0}) + S("calm")),
             64) +
             Audio(25)},
        {"v22.mp3", Tag(2, 0, Frame22("TT2", Text23("Old Style")) + Frame22("TP1", Text23("Someone"))) + Audio(10)},
        {"binary bytes.mp3", Tag(3, 0, Frame23("TIT2", Text23("Line\r\nEnd\x1A"))) + EveryByte() + v1},
        {"lyrics3 and ape.mp3", Tag(3, 0, Frame23("TIT2", Text23("With Lyrics"))) + Audio(12) +
                                    Lyrics3({{"IND", "10"}, {"LYR", "la la"}}) + v1},
        {"unsynchronised.mp3",
         Tag(3, 0x80, Unsync(Frame23("TIT2", Text23("Sync\xFF\xE0 Title")) + Frame23("TPE1", Text23("Band")))) +
             Audio(8)},
        {"no tags.mp3", Audio(15)},
        {"not audio.mp3", S("This is no audio file at all.\n")},
        {"empty.mp3", {}},
    };
    for (const auto& [name, content] : files) {
        // Binary mode keeps the CR, LF and 0x1A bytes as given, so the files are identical on
        // every system.
        std::ofstream out(folder / std::filesystem::path(std::u8string(name.begin(), name.end())), std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        // The stream is checked after each write. The first failure names the file and exits with
        // 1, leaving the files already written in place.
        if (!out) {
            std::fprintf(stderr, "qvtag_sample_files: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

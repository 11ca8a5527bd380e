// TagLib as an independent writer: tags it saves in every version and text encoding must read
// back here with the same texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <commentsframe.h>
#include <id3v2frame.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <textidentificationframe.h>

#include "id3v2_tag.h"
#include "tag_builder.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// A few seconds of silence encoded by lame, so that TagLib sees a proper MPEG file.
std::string MakeMp3(const TempDir& Dir, const std::string& Name)
{
    const std::string wav = Dir.File(Name + ".raw");
    {
        // The inner block closes the stream, so every byte is on disk before lame reads the file.
        std::ofstream out(wav, std::ios::binary);
        // 44100 * 2 zero bytes are 44100 sixteen-bit mono samples, which lame reads below as one
        // second at 44.1 kHz.
        const std::vector<char> silence(44100 * 2, 0);
        out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    }
    const std::string mp3 = Dir.File(Name);
    // -r takes headerless PCM, -s 44.1 sets the rate in kHz, --bitwidth 16 the sample size and -m
    // m mono, matching the buffer written above; both paths are single-quoted for the shell.
    const std::string cmd = "lame --quiet -r -s 44.1 --bitwidth 16 -m m '" + wav + "' '" + mp3 + "'";
    // If lame fails or is absent, the path comes back empty, and each caller turns that into an
    // assertion failure.
    return std::system(cmd.c_str()) == 0 ? mp3 : std::string();
}

// The test texts stay inside the BMP, so each UTF-16 unit is one wide character.
TagLib::String Wide(const std::u16string& Text)
{
    return TagLib::String(std::wstring(Text.begin(), Text.end()));
}

}  // namespace

// TagLib writes each case into a fresh MP3, and our reader must return the same title, both artist
// values, and the comment with its language and description. The 2.3 cases use only Latin-1 and
// UTF-16, because ID3v2 has the UTF-16BE and UTF-8 text encodings only from version 2.4 on.
TEST(TagLibOracle, TextsInEveryVersionAndEncoding)
{
    // Both tests that write audio need lame to make an MPEG file TagLib accepts, so they are
    // skipped rather than failed without it.
    if (std::system("lame --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame is not installed";
    struct Case {
        const char* name;
        TagLib::ID3v2::Version version;
        TagLib::String::Type encoding;
        std::u16string title;
    };
    const Case cases[] = {
        {"2.3 Latin-1", TagLib::ID3v2::v3, TagLib::String::Latin1, u"Caf\u00E9 Latin"},
        {"2.3 UTF-16", TagLib::ID3v2::v3, TagLib::String::UTF16, u"\u041C\u0443\u0437\u044B\u043A\u0430 \u00E9"},
        {"2.4 Latin-1", TagLib::ID3v2::v4, TagLib::String::Latin1, u"Caf\u00E9 Latin"},
        {"2.4 UTF-16", TagLib::ID3v2::v4, TagLib::String::UTF16, u"\u65E5\u672C\u8A9E"},
        {"2.4 UTF-16BE", TagLib::ID3v2::v4, TagLib::String::UTF16BE, u"Gr\u00FC\u00DFe \u20AC"},
        {"2.4 UTF-8", TagLib::ID3v2::v4, TagLib::String::UTF8, u"\u00C5ngstr\u00F6m \u4E2D"},
    };
    TempDir dir;
    // n gives each case a file of its own, so no case finds the tag of the one before.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeMp3(dir, "oracle" + std::to_string(n++) + ".mp3");
        ASSERT_FALSE(path.empty());
        {
            // false: TagLib skips the audio properties, which writing does not need. The block
            // ends before our reader runs, so by then the file is saved and closed.
            TagLib::MPEG::File file(path.c_str(), false);
            // true creates an empty ID3v2 tag when the fresh file has none.
            auto* tag = file.ID3v2Tag(true);
            auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", c.encoding);
            title->setText(Wide(c.title));
            // The tag takes ownership of each added frame and deletes it along with itself.
            tag->addFrame(title);
            auto* artists = new TagLib::ID3v2::TextIdentificationFrame("TPE1", c.encoding);
            // Two values in one TPE1 frame.
            artists->setText(TagLib::StringList(TagLib::String("One")).append(TagLib::String("Two")));
            tag->addFrame(artists);
            auto* comment = new TagLib::ID3v2::CommentsFrame(c.encoding);
            comment->setLanguage("deu");
            comment->setDescription(Wide(u"Notiz"));
            comment->setText(Wide(c.title + u"!"));
            tag->addFrame(comment);
            // StripOthers keeps only the ID3v2 tag, which is written in the case's version.
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, c.version));
        }
        TID3v2Tag tag;
        ASSERT_EQ(tag.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
        // TagLib's v3 and v4 enumerators are 3 and 4, the major version byte of the header.
        EXPECT_EQ(tag.MajorVersion, static_cast<int>(c.version));
        EXPECT_EQ(tag.GetUnicodeText("TIT2"), c.title);
        // Several values are separated by a zero unit and come back joined by CR LF.
        EXPECT_EQ(tag.GetUnicodeText("TPE1"), u"One\r\nTwo");
        // Zeroed, so the checks see only what GetUnicodeComment fills in; the call returns the
        // comment text and fills in language and description as outputs.
        TLanguageID language{};
        std::u16string description;
        EXPECT_EQ(tag.GetUnicodeComment("COMM", language, description), c.title + u"!");
        EXPECT_EQ(LanguageIDToText(language), u"deu");
        EXPECT_EQ(description, u"Notiz");
    }
}

// The reverse direction: our writer saves in 2.3 and 2.4, TagLib reads the result, and the audio
// behind the tag must stay unchanged.
TEST(TagLibOracle, ReadsBackWhatWeSave)
{
    if (std::system("lame --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    // The last character lies outside the BMP, so it needs a surrogate pair and exercises that
    // path of the writer.
    const std::u16string title = u"Caf\u00E9 \u65E5\u672C \U0001F3B5";
    for (const int major : {3, 4}) {
        SCOPED_TRACE(major);
        const std::string path = MakeMp3(dir, "ours" + std::to_string(major) + ".mp3");
        ASSERT_FALSE(path.empty());
        // The file as lame wrote it, with no tag yet; after every save, the bytes behind the tag
        // must equal it.
        const Bytes audio = TempDir::Read(path);
        // Twice: the first save rewrites the file, the second fits in place.
        for (int round = 0; round < 2; ++round) {
            TID3v2Tag tag;
            // In the first round the file has no tag yet, so the load result is not checked.
            tag.LoadFromFile(path, true);
            tag.WriteVersion = major == 4 ? TID3v2WriteVersion::sfid3v24 : TID3v2WriteVersion::sfid3v23;
            // Round 1 adds the same suffix to every text, so a stale save from round 0 cannot pass
            // the checks.
            const std::u16string suffix = round == 0 ? u"" : u" (edit)";
            tag.SetUnicodeText("TIT2", title + suffix);
            tag.SetUnicodeText("TPE1", u"Artist" + suffix);
            // TMED is checked further down through TagLib's frame map, because TagLib's generic
            // tag fields do not include it.
            tag.SetUnicodeText("TMED", u"123456");
            tag.SetUnicodeComment("COMM", u"A comment" + suffix, TextToLanguageID(u"eng"), u"");
            ASSERT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::Saved);

            const Bytes saved = TempDir::Read(path);
            // Bytes 6 to 9 of the header hold the tag size in sync-safe form, seven bits per byte,
            // without the 10-byte header. For example, 00 00 02 01 gives 2 * 128 + 1 = 257, so the
            // audio starts at byte 267.
            const uint32_t tagSize = SyncSafeToInt(saved.data() + 6) + 10;
            EXPECT_EQ(Bytes(saved.begin() + tagSize, saved.end()), audio);

            // true: the audio properties are read here for the length check at the end.
            TagLib::MPEG::File file(path.c_str(), true);
            ASSERT_TRUE(file.isValid());
            // false: a missing tag comes back as null instead of being created.
            auto* read = file.ID3v2Tag(false);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->header()->majorVersion(), static_cast<unsigned>(major));
            // The title leaves the BMP, so it is compared as UTF-16.
            const std::u16string back = [&] {
                const std::wstring w = read->title().toWString();
                std::u16string out;
                for (const wchar_t c : w) {
                    if (c > 0xFFFF) {
                        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                    } else {
                        out.push_back(static_cast<char16_t>(c));
                    }
                }
                return out;
            }();
            EXPECT_EQ(back, title + suffix);
            EXPECT_EQ(read->artist(), Wide(u"Artist" + suffix));
            EXPECT_EQ(read->comment(), Wide(u"A comment" + suffix));
            // Asserted first, because front() on an empty list is not allowed.
            ASSERT_FALSE(read->frameListMap()["TMED"].isEmpty());
            EXPECT_EQ(read->frameListMap()["TMED"].front()->toString(), TagLib::String("123456"));
            // The one-second clip must still be found behind the tag, so TagLib has to measure
            // more than 900 ms of audio.
            EXPECT_GT(file.audioProperties()->lengthInMilliseconds(), 900);
        }
    }
}

namespace {

// What TagLib reads of the ID3v2 tag: per frame "ID=text" for text frames, else "ID:size".
std::vector<std::string> TagLibFrames(const std::string& Path)
{
    std::vector<std::string> out;
    // false: only the tag is needed, not the audio properties.
    TagLib::MPEG::File file(Path.c_str(), false);
    auto* tag = file.ID3v2Tag(false);
    // A file without a tag TagLib can read gives an empty list.
    if (!tag)
        return out;
    for (auto* frame : tag->frameList()) {
        const std::string id(frame->frameID().data(), frame->frameID().size());
        // Text frames are compared by their text, converted to UTF-8 by to8Bit(true). Other frames
        // are compared by size(), which for the APIC built further down is the 525 bytes of its
        // fields.
        if (id[0] == 'T')
            out.push_back(id + "=" + frame->toString().to8Bit(true));
        else
            out.push_back(id + ":" + std::to_string(frame->size()));
    }
    return out;
}

// A Python with mutagen, or empty when there is none.
std::string MutagenPython()
{
    // The system Python first: that is where the Debian package puts mutagen.
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        // Importing mutagen.id3 is the probe, and the first interpreter where it succeeds is used.
        const std::string probe = std::string(python) + " -c 'import mutagen.id3' > /dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

// What mutagen reads of each file, in the same form (a picture's size is that of its image data),
// sorted; one Python for all the files.
std::vector<std::vector<std::string>> MutagenFrames(const std::string& Python, const std::vector<std::string>& Paths)
{
    // The script prints -- before each file, even one whose tag it cannot parse, so the output
    // holds one group per path in argument order. Text frames print as ID=text, other frames as
    // ID:length of their data attribute, or zero where they have none.
    const std::string script = "import sys\n"
                               "from mutagen.id3 import ID3\n"
                               "for path in sys.argv[1:]:\n"
                               "    print('--')\n"
                               "    try:\n"
                               "        tag = ID3(path)\n"
                               "    except Exception:\n"
                               "        continue\n"
                               "    for f in tag.values():\n"
                               "        if f.FrameID.startswith('T'):\n"
                               "            print(f.FrameID + '=' + str(f))\n"
                               "        else:\n"
                               "            print(f.FrameID + ':' + str(len(getattr(f, 'data', b''))))\n";
    ::setenv("QV_MUTAGEN_SCRIPT", script.c_str(), 1);
    // The script travels in an environment variable that popen's shell expands inside double
    // quotes, so its quotes and newlines need no escaping on the command line.
    std::string cmd = Python + " -c \"$QV_MUTAGEN_SCRIPT\"";
    for (const auto& path : Paths)
        cmd += " '" + path + "'";
    std::vector<std::vector<std::string>> out;
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        return out;
    // A line longer than the buffer would arrive in pieces; the lines here are short frame
    // descriptions.
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Lines before the first -- belong to no file and are dropped.
        if (text == "--")
            out.emplace_back();
        else if (!out.empty())
            out.back().push_back(text);
    }
    ::pclose(pipe);
    // Sorted, so comparisons do not depend on the order in which mutagen lists the frames.
    for (auto& frames : out)
        std::sort(frames.begin(), frames.end());
    // One entry per path even if Python stopped early, so indexing by path number stays in range.
    out.resize(Paths.size());
    return out;
}

// Takes the list by value and returns it sorted, leaving the caller's list as it was.
std::vector<std::string> Sorted(std::vector<std::string> List)
{
    std::sort(List.begin(), List.end());
    return List;
}

}  // namespace

// Tags that other programs read (or give up on) in their own way: what we read whole we save
// without losing a frame, and what we do not read whole we leave byte for byte as it was.
TEST(TagLibOracle, BrokenTagsAreSavedWholeOrLeftAlone)
{
    // Without mutagen, both mutagen readings stay as lists of empty groups and compare equal, so
    // only TagLib's readings test anything.
    const std::string python = MutagenPython();
    if (python.empty())
        std::cout << "mutagen is not installed: only TagLib reads the files\n";
    // The APIC fields are text encoding 0, the MIME type and its terminator, picture type 3, and
    // an empty description with its terminator: 14 bytes in all. The loop fills with bytes 0x80 to
    // 0xFF up to 525.
    Bytes picture = B({0}) + S("image/jpeg") + B({0, 3, 0});
    for (size_t i = picture.size(); i < 525; ++i)
        picture.push_back(static_cast<uint8_t>(0x80 | (i % 128)));
    // Encoding byte 3 is UTF-8 in ID3v2.4.
    const auto text = [](const char* Text) { return B({3}) + S(Text); };
    const Bytes title = Frame24("TIT2", text("Title"));
    const Bytes artist = Frame24("TPE1", text("Artist"));
    const Bytes album = Frame24("TALB", text("Album"));
    // Twenty MPEG frames go behind every tag, so readers see an MP3 and the byte comparisons have
    // audio to check.
    Bytes audio;
    for (int i = 0; i < 20; ++i)
        audio = audio + MpegFrame(Mpeg1Header, Mpeg1FrameSize);

    struct Case {
        const char* name;
        Bytes tag;
        // ours lists the frame IDs our reader keeps, in order; whole says whether it read the
        // whole tag, which decides whether saving is allowed.
        std::vector<std::string> ours;
        bool whole;
    };
    // The first tag is sound. The second has a TPE1 that declares 30 bytes where fewer follow, the
    // third an invalid frame ID with frames behind it, and the fourth nonzero bytes after the last
    // frame.
    const Case cases[] = {
        {"plain 2.4 size",
         Tag(4, 0, title + Frame24Plain("APIC", picture) + artist + album),
         {"TIT2", "APIC", "TPE1", "TALB"},
         true},
        {"size past the tag",
         Tag(4, 0, title + S("TPE1") + SyncSafe(30) + B({0, 0}) + text("Artist")),
         {"TIT2", "TPE1"},
         false},
        {"garbage id mid-tag",
         Tag(4, 0, title + S("ab!x") + SyncSafe(3) + B({0, 0}) + S("abc") + artist + album, 50),
         {"TIT2"},
         false},
        {"garbage after the frames",
         Tag(4, 0, title + artist + album + S("\x01junk\xff\xfe") + Zeros(20)),
         {"TIT2", "TPE1", "TALB"},
         false},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(dir.Write("broken" + std::to_string(paths.size()) + ".mp3", c.tag + audio));
    std::vector<std::vector<std::string>> tagLibBefore;
    for (const auto& path : paths)
        tagLibBefore.push_back(TagLibFrames(path));
    // All the files go through one Python run, once before the saves and once after.
    const auto mutagenBefore =
        python.empty() ? std::vector<std::vector<std::string>>(paths.size()) : MutagenFrames(python, paths);

    for (size_t i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        TID3v2Tag tag;
        ASSERT_EQ(tag.LoadFromFile(paths[i], true), TID3v2LoadResult::Loaded);
        std::vector<std::string> ids;
        for (const auto& frame : tag.Frames)
            ids.push_back(FrameIDToText(frame->ID));
        EXPECT_EQ(ids, c.ours);
        EXPECT_EQ(tag.ReadWhole(), c.whole);
        // Every case gets the same edit, but only a tag read whole may be written.
        tag.SetUnicodeText("TMED", u"42");
        // A partly read tag is refused with PartlyRead instead of being saved, and the file must
        // then be byte for byte what was written.
        EXPECT_EQ(tag.SaveToFile(paths[i], true), c.whole ? TID3v2SaveResult::Saved : TID3v2SaveResult::PartlyRead);
        if (!c.whole) {
            EXPECT_EQ(TempDir::Read(paths[i]), c.tag + audio);
        }
    }

    const auto mutagenAfter =
        python.empty() ? std::vector<std::vector<std::string>>(paths.size()) : MutagenFrames(python, paths);
    const std::vector<std::string> tagLibFrames = {"TIT2=Title", "APIC:525", "TPE1=Artist", "TALB=Album"};
    // mutagen counts a picture's image data: 525 bytes less its 14 bytes of header fields.
    const std::vector<std::string> mutagenFrames = Sorted({"TIT2=Title", "APIC:511", "TPE1=Artist", "TALB=Album"});
    for (size_t i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto tagLibAfter = TagLibFrames(paths[i]);
        if (!c.whole) {
            // Left as it was, so every reader reads what it read before.
            EXPECT_EQ(tagLibAfter, tagLibBefore[i]);
            EXPECT_EQ(mutagenAfter[i], mutagenBefore[i]);
            continue;
        }
        // The sound tag: before the save, TagLib read all four frames in file order; afterwards it
        // reads the same four with TMED last.
        EXPECT_EQ(tagLibBefore[i], tagLibFrames);
        std::vector<std::string> withUnid = tagLibFrames;
        withUnid.push_back("TMED=42");
        EXPECT_EQ(tagLibAfter, withUnid);
        if (!python.empty()) {
            EXPECT_EQ(mutagenBefore[i], mutagenFrames);
            EXPECT_EQ(mutagenAfter[i], Sorted({"TIT2=Title", "APIC:511", "TPE1=Artist", "TALB=Album", "TMED=42"}));
        }
        const Bytes written = TempDir::Read(paths[i]);
        // The tag may have grown, so the audio is located from the new header's size.
        EXPECT_EQ(Bytes(written.begin() + SyncSafeToInt(written.data() + 6) + 10, written.end()), audio);
    }
}

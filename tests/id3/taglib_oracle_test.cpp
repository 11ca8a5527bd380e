// TagLib as an independent writer: tags it saves in every version and text encoding must read
// back here with the same texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <commentsframe.h>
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
        std::ofstream out(wav, std::ios::binary);
        const std::vector<char> silence(44100 * 2, 0);
        out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    }
    const std::string mp3 = Dir.File(Name);
    const std::string cmd = "lame --quiet -r -s 44.1 --bitwidth 16 -m m '" + wav + "' '" + mp3 + "'";
    return std::system(cmd.c_str()) == 0 ? mp3 : std::string();
}

// The test texts stay inside the BMP, so each UTF-16 unit is one wide character.
TagLib::String Wide(const std::u16string& Text)
{
    return TagLib::String(std::wstring(Text.begin(), Text.end()));
}

}  // namespace

TEST(TagLibOracle, TextsInEveryVersionAndEncoding)
{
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
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeMp3(dir, "oracle" + std::to_string(n++) + ".mp3");
        ASSERT_FALSE(path.empty());
        {
            TagLib::MPEG::File file(path.c_str(), false);
            auto* tag = file.ID3v2Tag(true);
            auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", c.encoding);
            title->setText(Wide(c.title));
            tag->addFrame(title);
            auto* artists = new TagLib::ID3v2::TextIdentificationFrame("TPE1", c.encoding);
            artists->setText(TagLib::StringList(TagLib::String("One")).append(TagLib::String("Two")));
            tag->addFrame(artists);
            auto* comment = new TagLib::ID3v2::CommentsFrame(c.encoding);
            comment->setLanguage("deu");
            comment->setDescription(Wide(u"Notiz"));
            comment->setText(Wide(c.title + u"!"));
            tag->addFrame(comment);
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, c.version));
        }
        TID3v2Tag tag;
        ASSERT_EQ(tag.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
        EXPECT_EQ(tag.MajorVersion, static_cast<int>(c.version));
        EXPECT_EQ(tag.GetUnicodeText("TIT2"), c.title);
        // Several values are separated by a zero unit and come back joined by CR LF.
        EXPECT_EQ(tag.GetUnicodeText("TPE1"), u"One\r\nTwo");
        TLanguageID language{};
        std::u16string description;
        EXPECT_EQ(tag.GetUnicodeComment("COMM", language, description), c.title + u"!");
        EXPECT_EQ(LanguageIDToText(language), u"deu");
        EXPECT_EQ(description, u"Notiz");
    }
}

TEST(TagLibOracle, ReadsBackWhatWeSave)
{
    if (std::system("lame --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame is not installed";
    TempDir dir;
    const std::u16string title = u"Caf\u00E9 \u65E5\u672C \U0001F3B5";
    for (const int major : {3, 4}) {
        SCOPED_TRACE(major);
        const std::string path = MakeMp3(dir, "ours" + std::to_string(major) + ".mp3");
        ASSERT_FALSE(path.empty());
        const Bytes audio = TempDir::Read(path);
        // Twice: the first save rewrites the file, the second fits in place.
        for (int round = 0; round < 2; ++round) {
            TID3v2Tag tag;
            tag.LoadFromFile(path, true);
            tag.WriteVersion = major == 4 ? TID3v2WriteVersion::sfid3v24 : TID3v2WriteVersion::sfid3v23;
            const std::u16string suffix = round == 0 ? u"" : u" (edit)";
            tag.SetUnicodeText("TIT2", title + suffix);
            tag.SetUnicodeText("TPE1", u"Artist" + suffix);
            tag.SetUnicodeText("TMED", u"123456");
            tag.SetUnicodeComment("COMM", u"A comment" + suffix, TextToLanguageID(u"eng"), u"");
            ASSERT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::Saved);

            const Bytes saved = TempDir::Read(path);
            const uint32_t tagSize = SyncSafeToInt(saved.data() + 6) + 10;
            EXPECT_EQ(Bytes(saved.begin() + tagSize, saved.end()), audio);

            TagLib::MPEG::File file(path.c_str(), true);
            ASSERT_TRUE(file.isValid());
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
            ASSERT_FALSE(read->frameListMap()["TMED"].isEmpty());
            EXPECT_EQ(read->frameListMap()["TMED"].front()->toString(), TagLib::String("123456"));
            EXPECT_GT(file.audioProperties()->lengthInMilliseconds(), 900);
        }
    }
}

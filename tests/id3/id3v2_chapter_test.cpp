/*
 * Checks that version 2.2 frames load under their four-letter identifiers, that a PIC frame is
 * rebuilt as APIC in the text encoding chosen before loading, and that CHAP and CTOC frames parse
 * their fields and nested sub-frames. Each test builds tag bytes with the tag_builder helpers,
 * loads them through Load, and inspects the resulting frame list with Ids. Malformed chapters are
 * expected to keep their raw bytes, and the frames after them must still load.
 */
#include <gtest/gtest.h>

#include "id3v2_frame_chap.h"
#include "id3v2_frame_ctoc.h"
#include "id3v2_tag.h"
#include "memory_stream.h"
#include "tag_builder.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// EXPECT_EQ rather than ASSERT_EQ lets the tag be returned even when loading fails, so the
// caller's own checks still run and report.
std::unique_ptr<TID3v2Tag> Load(const Bytes& Content, TAPICTextEncoding Encoding = TAPICTextEncoding::ateUnicode)
{
    auto tag = std::make_unique<TID3v2Tag>();
    // Must be set before LoadFromStream: PIC frames are turned into APIC while loading, and
    // PictureBecomesAPIC shows that this value decides the encoding byte and the description bytes
    // written.
    tag->APICTextEncodingToWrite = Encoding;
    TMemoryStream stream(Content);
    EXPECT_EQ(tag->LoadFromStream(stream), TID3v2LoadResult::Loaded);
    return tag;
}

// Keeps frame order. A three-character ID such as XYZ comes out as three characters because its
// fourth byte is zero.
std::vector<std::string> Ids(const TID3v2Frames& Frames)
{
    std::vector<std::string> ids;
    for (const auto& f : Frames.Frames)
        ids.push_back(FrameIDToText(f->ID));
    return ids;
}

// CHAP body layout: zero-terminated element ID, then four big-endian 32-bit values (start time,
// end time, and two offsets fixed at 0xFFFFFFFF), then the sub-frames appended unchanged.
Bytes Chap(const std::string& Element, uint32_t Start, uint32_t End, const Bytes& SubFrames)
{
    return S(Element) + B({0}) + BigEndian(Start) + BigEndian(End) + BigEndian(0xFFFFFFFF) + BigEndian(0xFFFFFFFF) +
           SubFrames;
}

}  // namespace

TEST(ID3v22, IdentifiersBecomeVersion23)
{
    auto tag = Load(Tag(2, 0,
                        Frame22("TT2", B({0}) + S("Title")) + Frame22("TP1", B({0}) + S("Artist")) +
                            Frame22("COM", B({0}) + S("eng") + B({0}) + S("Nice")) + Frame22("XYZ", S("raw")) +
                            Frame22("IPL", B({0}) + S("a")) + Frame22("TMT", {})));
    EXPECT_EQ(Ids(*tag), (std::vector<std::string>{"TIT2", "TPE1", "COMM", "XYZ", "TIPL", "TMED"}));
    EXPECT_EQ(tag->Frames[3]->ID, (TFrameID{'X', 'Y', 'Z', 0}));
    // MajorVersion stays 2 even though the IDs were rewritten.
    EXPECT_EQ(tag->MajorVersion, 2);
    EXPECT_EQ(tag->GetUnicodeText("TIT2"), u"Title");
    TLanguageID language{};
    std::u16string description;
    EXPECT_EQ(tag->GetUnicodeComment("COMM", language, description), u"Nice");
    // An unknown frame's content is passed through byte for byte.
    EXPECT_EQ(tag->Frames[3]->Stream.Bytes(), S("raw"));
}

TEST(ID3v22, PictureBecomesAPIC)
{
    const Bytes picture = B({0xFF, 0xD8, 0xFF, 0x00, 0x01});
    struct Case {
        const char* name;
        Bytes pic;
        TAPICTextEncoding encoding;
        Bytes apic;
    };
    // Each case pairs a PIC body (encoding byte, three-letter format, picture type, description,
    // data) with the APIC bytes expected. In the first case, JPG becomes image/jpeg and the
    // Latin-1 Cover is rewritten as UTF-16 with an FF FE byte-order mark and a two-byte
    // terminator, under encoding byte 1.
    const Case cases[] = {
        {"JPG, Latin-1 description", B({0}) + S("JPG") + B({3}) + S("Cover") + B({0}) + picture,
         TAPICTextEncoding::ateUnicode,
         B({1}) + S("image/jpeg") + B({0, 3, 0xFF, 0xFE}) + Utf16LE(u"Cover") + B({0, 0}) + picture},
        {"lower-case format is upper-cased", B({0}) + S("xyz") + B({0}) + B({0}) + picture,
         TAPICTextEncoding::ateUnicode, B({1}) + S("XYZ") + B({0, 0, 0xFF, 0xFE, 0, 0}) + picture},
        {"png with UTF-16 description",
         B({1}) + S("png") + B({4, 0xFF, 0xFE}) + Utf16LE(u"\u00E9") + B({0, 0}) + picture,
         TAPICTextEncoding::ateUnicode, B({1}) + S("image/png") + B({0, 4, 0xFF, 0xFE, 0xE9, 0, 0, 0}) + picture},
        {"zero bytes in the format are skipped", B({0}) + B({'G', 0, 0}) + B({1}) + B({0}) + picture,
         TAPICTextEncoding::ateUnicode, B({1}) + S("G") + B({0, 1, 0xFF, 0xFE, 0, 0}) + picture},
        {"UTF-8 target", B({0}) + S("GIF") + B({2}) + B({0xE9, 0}) + picture, TAPICTextEncoding::ateUTF8,
         B({3}) + S("image/gif") + B({0, 2, 0xC3, 0xA9, 0}) + picture},
        {"ANSI target", B({0}) + S("BMP") + B({2}) + B({0xE9, 0}) + picture, TAPICTextEncoding::ateANSI,
         B({0}) + S("image/bmp") + B({0, 2, 0xE9, 0}) + picture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag's target encoding comes from the case, so the same PIC layout is checked against
        // UTF-16, UTF-8 and ANSI output.
        auto tag = Load(Tag(2, 0, Frame22("PIC", c.pic)), c.encoding);
        ASSERT_EQ(Ids(*tag), std::vector<std::string>{"APIC"});
        EXPECT_EQ(tag->Frames[0]->Stream.Bytes(), c.apic);
    }
}

TEST(ID3v22, TruncatedPictureKeepsItsContent)
{
    // The body ends inside the three-byte format field. The frame is still renamed APIC, but its
    // content is kept as read instead of being converted.
    auto tag = Load(Tag(2, 0, Frame22("PIC", B({0, 'J', 'P'}))));
    ASSERT_EQ(Ids(*tag), std::vector<std::string>{"APIC"});
    EXPECT_EQ(tag->Frames[0]->Stream.Bytes(), B({0, 'J', 'P'}));
}

TEST(ID3v2Chapters, CHAPWithSubFrames)
{
    const Bytes sub = Frame23("TIT2", B({0}) + S("Intro")) + Frame23("TPE1", B({0}) + S("Host"));
    const Bytes content = Chap("ch1", 0, 90000, sub);
    auto tag = Load(Tag(3, 0, Frame23("CHAP", content) + Frame23("TIT2", B({0}) + S("Show"))));
    ASSERT_EQ(Ids(*tag), (std::vector<std::string>{"CHAP", "TIT2"}));
    auto* chap = dynamic_cast<TID3v2FrameCHAP*>(tag->Frames[0].get());
    ASSERT_NE(chap, nullptr);
    EXPECT_EQ(chap->ElementID, u"ch1");
    EXPECT_EQ(chap->StartTime, 0u);
    EXPECT_EQ(chap->EndTime, 90000u);
    EXPECT_EQ(chap->StartOffset, 0xFFFFFFFFu);
    EXPECT_EQ(chap->EndOffset, 0xFFFFFFFFu);
    EXPECT_EQ(Ids(*chap->SubFrames), (std::vector<std::string>{"TIT2", "TPE1"}));
    EXPECT_EQ(chap->SubFrames->GetUnicodeText("TIT2"), u"Intro");
    // Sub-frame lists point back to the enclosing tag through Root.
    EXPECT_EQ(chap->SubFrames->Root, tag.get());
    EXPECT_EQ(chap->Stream.Bytes(), content) << "the raw content is kept for saving";
    // Besides the parsed fields, the raw content is kept and its stream is rewound to position 0.
    EXPECT_EQ(chap->Stream.Position(), 0);
}

TEST(ID3v2Chapters, CTOC)
{
    // CTOC body: element ID toc and its zero byte, flags 0x03, entry count 2, two zero-terminated
    // child IDs, then a 2.4 TIT2 sub-frame in UTF-8.
    const Bytes content =
        S("toc") + B({0, 0x03, 2}) + S("ch1") + B({0}) + S("ch2") + B({0}) + Frame24("TIT2", B({3}) + S("Contents"));
    auto tag = Load(Tag(4, 0, Frame24("CTOC", content)));
    auto* ctoc = dynamic_cast<TID3v2FrameCTOC*>(tag->Frames.at(0).get());
    ASSERT_NE(ctoc, nullptr);
    EXPECT_EQ(ctoc->ElementID, u"toc");
    EXPECT_EQ(ctoc->CTOCFlags, 3);
    EXPECT_EQ(ctoc->ChildElementIDs, (std::vector<std::u16string>{u"ch1", u"ch2"}));
    EXPECT_EQ(ctoc->SubFrames->GetUnicodeText(0), u"Contents");
}

TEST(ID3v2Chapters, BrokenChaptersStayWithTheirContent)
{
    struct Case {
        const char* name;
        const char* id;
        Bytes content;
        size_t subFrames;
    };
    // In each case the frame's raw bytes must survive and the following TALB must still load.
    // subFrames counts only what was parsed, so the oversized sub-frame still counts as one, while
    // a CTOC naming 255 children but holding one yields none.
    const Case cases[] = {
        {"numbers cut short", "CHAP", S("c") + B({0, 0, 0, 1}), 0},
        {"sub-frame longer than the content", "CHAP", Chap("c", 1, 2, S("TIT2") + BigEndian(30) + B({0, 0, 0, 'x'})),
         1},
        {"garbage after the numbers", "CHAP", Chap("c", 1, 2, S("\x01\x02\x03\x04\x05")), 0},
        {"CTOC claiming 255 entries", "CTOC", S("t") + B({0, 0, 255}) + S("a"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = Load(Tag(3, 0, Frame23(c.id, c.content) + Frame23("TALB", B({0}) + S("A"))));
        EXPECT_EQ(Ids(*tag), (std::vector<std::string>{c.id, "TALB"}));
        EXPECT_EQ(tag->Frames.at(0)->Stream.Bytes(), c.content);
        auto* withSub = dynamic_cast<TID3v2FrameWithSubFrames*>(tag->Frames[0].get());
        ASSERT_NE(withSub, nullptr);
        EXPECT_EQ(withSub->SubFrames->FrameCount(), static_cast<int>(c.subFrames));
    }
}

TEST(ID3v2Chapters, DeepNestingIsNotParsedBeyondTheLimit)
{
    Bytes inner = Frame23("TIT2", B({0}) + S("deep"));
    const int levels = 50;
    for (int i = 0; i < levels; ++i)
        inner = Frame23("CHAP", Chap("c" + std::to_string(i), 0, 0, inner));
    auto tag = Load(Tag(3, 0, inner));
    TID3v2Frames* list = tag.get();
    int parsed = 0;
    // Walks down one-frame levels. A chapter past the nesting limit is expected to stay unparsed,
    // with an empty ElementID, which stops the count.
    while (list->FrameCount() == 1) {
        auto* chap = dynamic_cast<TID3v2FrameCHAP*>(list->Frames[0].get());
        if (!chap || chap->ElementID.empty())
            break;
        ++parsed;
        list = chap->SubFrames.get();
    }
    EXPECT_EQ(parsed, TID3v2Frames::MaxChapterNesting);
}

TEST(ChapterFrames, OversizedSubFrameEndsOnlyTheChapter)
{
    // The chapter's second sub-frame claims more bytes than the whole tag: the chapter keeps the
    // sub-frame before it, and the tag's frames after the chapter still load.
    const Bytes sub = Frame23("TIT2", B({0}) + S("Intro")) + S("TIT3") + BigEndian(0x7FFFFFF) + B({0, 0}) + S("zz");
    const auto tag = Load(Tag(3, 0, Frame23("CHAP", Chap("c1", 0, 5000, sub)) + Frame23("TMED", B({0}) + S("42"))));
    EXPECT_EQ(Ids(*tag), (std::vector<std::string>{"CHAP", "TMED"}));
    EXPECT_EQ(tag->GetUnicodeText("TMED"), u"42");
    auto* chap = dynamic_cast<TID3v2FrameCHAP*>(tag->Frames[0].get());
    ASSERT_NE(chap, nullptr);
    // The oversized TIT3 still appears in the chapter's list; only the parsing of that chapter
    // stops there.
    EXPECT_EQ(Ids(*chap->SubFrames), (std::vector<std::string>{"TIT2", "TIT3"}));
}

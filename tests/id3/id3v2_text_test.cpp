/*
 * Tests for reading and writing the text of ID3v2 frames, plus the helpers that expand genres,
 * convert language IDs and read encoded strings. Most tests build a tag in memory with WithFrame,
 * which puts raw frame bytes in place, and then read them back through GetUnicodeText or
 * GetUnicodeComment. Others set text through SetUnicodeText or SetUnicodeComment and compare the
 * exact bytes stored in the frame's stream. A few tests load whole tags from a memory stream to
 * check how versions and frame flags affect text.
 */
#include <gtest/gtest.h>

#include "id3v2_tag.h"
#include "id3v2_text.h"
#include "memory_stream.h"
#include "tag_builder.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// A tag holding one frame with the given content, as if loaded.
std::unique_ptr<TID3v2Tag> WithFrame(const char* Id, const Bytes& Content, bool Trim = true)
{
    auto tag = std::make_unique<TID3v2Tag>();
    // TrimText has to be set before any read, because GetUnicodeText checks it when it builds the
    // result. TrimmingAndNativeText relies on this by passing false.
    tag->TrimText = Trim;
    // AddFrame returns the index of the new frame, which is how the helper reaches it in Frames.
    const int index = tag->AddFrame(TextToFrameID(Id));
    // The content goes straight into the frame's stream and skips the setters, so a test decides
    // the encoding byte and every terminator itself.
    tag->Frames[index]->Stream.Assign(Bytes(Content));
    return tag;
}

// Shows bytes as spaced hex, for example {0x01, 0xFF} becomes "01 FF ", so a failed EXPECT_EQ
// prints readable bytes.
std::string Hex(const Bytes& Content)
{
    std::string out;
    // Four chars fit exactly: two hex digits, the space and snprintf's terminating NUL.
    char buf[4];
    for (const uint8_t b : Content) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    return out;
}

}  // namespace

TEST(ID3v2Text, Encodings)
{
    struct Case {
        const char* name;
        Bytes content;
        std::u16string text;
    };
    // Each content starts with its encoding byte: 0 is ISO-8859-1, 1 is UTF-16 with an optional
    // mark, 2 is UTF-16BE and 3 is UTF-8. Several values are split by zero terminators and joined
    // with CR LF, so B({0, 0x41, 0x00, 0x42}) reads as "A\r\nB". A first byte that is not an
    // encoding, as in the 0x41 case, is read as ISO-8859-1 text from the start.
    const Case cases[] = {
        {"ISO-8859-1", B({0, 0x41, 0x42, 0x43}), u"ABC"},
        {"ISO-8859-1 high bytes are code points, not Windows-1252", B({0, 0xE9, 0x80}), u"\u00E9\u0080"},
        {"UTF-8", B({3, 0xC3, 0xA9}), u"\u00E9"},
        {"UTF-8 beyond the BMP", B({3, 0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        {"UTF-8 ill-formed byte", B({3, 0x41, 0xFF, 0x42}), u"A\uFFFDB"},
        {"UTF-16 little-endian mark", B({1, 0xFF, 0xFE, 0x41, 0x00}), u"A"},
        {"UTF-16 big-endian mark", B({1, 0xFE, 0xFF, 0x00, 0x41}), u"A"},
        {"UTF-16 without mark is little-endian", B({1, 0x41, 0x00, 0x42, 0x00}), u"AB"},
        {"UTF-16BE", B({2, 0x00, 0x41, 0x00, 0x00}), u"A"},
        {"UTF-16 odd trailing byte dropped", B({1, 0xFF, 0xFE, 0x41, 0x00, 0x42}), u"A"},
        {"two values joined by CR LF", B({0, 0x41, 0x00, 0x42}), u"A\r\nB"},
        {"final terminator adds nothing", B({0, 0x41, 0x00}), u"A"},
        {"second UTF-16 value inherits the big-endian mark", B({1, 0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00, 0x00, 0x42}),
         u"A\r\nB"},
        {"second UTF-16 value with its own mark", B({1, 0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00, 0xFF, 0xFE, 0x42, 0x00}),
         u"A\r\nB"},
        {"no encoding byte: read as ISO-8859-1", B({0x41, 0x42}), u"AB"},
        {"trimmed", B({0, 0x20, 0x41, 0x20}), u"A"},
        {"empty value then text: leading CR LF trimmed", B({0, 0x00, 0x41}), u"A"},
        {"encoding byte only", B({1}), u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // WithFrame trims by default, which is why the "trimmed" case loses its spaces and the
        // empty first value loses its leading CR LF.
        auto tag = WithFrame("TIT2", c.content);
        // Each case is read both by frame ID and by index 0, so the two lookups must agree.
        EXPECT_EQ(tag->GetUnicodeText("TIT2"), c.text);
        EXPECT_EQ(tag->GetUnicodeText(0), c.text);
        // A read must leave the stream at position 0, otherwise a second read of the same frame
        // would start partway through.
        EXPECT_EQ(tag->Frames[0]->Stream.Position(), 0) << "the content is rewound";
    }
}

TEST(ID3v2Text, TrimmingAndNativeText)
{
    auto untrimmed = WithFrame("TIT2", B({0, 0x20, 0x41, 0x20}), false);
    EXPECT_EQ(untrimmed->GetUnicodeText("TIT2"), u" A ");
    // Native text reads UTF-8 content with the ANSI code page instead.
    auto native = WithFrame("TIT2", B({3, 0xC3, 0xA9}));
    // With native text set, the UTF-8 bytes C3 A9 come out as two characters, U+00C3 and U+00A9.
    // Without it they decode to the single U+00E9.
    EXPECT_EQ(native->GetUnicodeText(0, true), u"\u00C3\u00A9");
    EXPECT_EQ(native->GetUnicodeText(0, false), u"\u00E9");
}

TEST(ID3v2Text, MissingFramesAndBadIndexes)
{
    auto tag = WithFrame("TIT2", B({0, 0x41}));
    // An absent ID and out-of-range indexes, both 5 and -1, all give empty text rather than
    // failing.
    EXPECT_EQ(tag->GetUnicodeText("TPE1"), u"");
    EXPECT_EQ(tag->GetUnicodeText(5), u"");
    EXPECT_EQ(tag->GetUnicodeText(-1), u"");
    EXPECT_FALSE(tag->SetUnicodeText(5, u"x"));
    // A frame with no bytes at all, not even an encoding byte, reads as empty.
    auto empty = WithFrame("TIT2", {});
    EXPECT_EQ(empty->GetUnicodeText("TIT2"), u"");
    // The outputs start with values that are not the defaults. This shows that a missing comment
    // frame resets them to DefaultLanguageID and an empty description instead of leaving them as
    // they were.
    TLanguageID language{1, 2, 3};
    std::u16string description = u"old";
    EXPECT_EQ(tag->GetUnicodeComment("COMM", language, description), u"");
    EXPECT_EQ(language, DefaultLanguageID);
    EXPECT_EQ(description, u"");
}

TEST(ID3v2Text, YearIsNotMappedBetweenVersions)
{
    auto tag = std::make_unique<TID3v2Tag>();
    // Builds a version 2.4 tag holding a TDRC frame. Asking for the 2.3 ID TYER does not find it,
    // so IDs are matched exactly.
    TMemoryStream stream(Tag(4, 0, Frame24("TDRC", B({0}) + S("2001"))));
    ASSERT_EQ(tag->LoadFromStream(stream), TID3v2LoadResult::Loaded);
    EXPECT_EQ(tag->GetUnicodeText("TYER"), u"");
    EXPECT_EQ(tag->GetUnicodeText("TDRC"), u"2001");
}

TEST(ID3v2Text, SetWritesUtf16WithMark)
{
    auto tag = WithFrame("TIT2", B({0, 0x41}));
    tag->AddFrame(TextToFrameID("TPE1"));
    struct Case {
        std::u16string text;
        Bytes content;
    };
    const Case cases[] = {
        {u"", B({1, 0xFF, 0xFE, 0, 0})},
        {u"Hi", B({1, 0xFF, 0xFE, 'H', 0, 'i', 0, 0, 0})},
        {u"\u20AC", B({1, 0xFF, 0xFE, 0xAC, 0x20, 0, 0})},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tag->SetUnicodeText("TMED", c.text));
        // TMED is the third frame, after TIT2 and TPE1, so Frames.back() holds it.
        EXPECT_EQ(Hex(tag->Frames.back()->Stream.Bytes()), Hex(c.content));
        EXPECT_EQ(tag->GetUnicodeText("TMED"), c.text);
    }
    // The first set appended TMED at the end; later sets rewrote that one frame.
    EXPECT_EQ(tag->FrameCount(), 3);
    EXPECT_EQ(FrameIDToText(tag->Frames[2]->ID), "TMED");
    // Setting an ID that already exists rewrites that frame where it sits (index 0) rather than
    // appending a new one.
    ASSERT_TRUE(tag->SetUnicodeText("TIT2", u"New"));
    EXPECT_EQ(FrameIDToText(tag->Frames[0]->ID), "TIT2");
    EXPECT_EQ(tag->GetUnicodeText(0), u"New");
}

TEST(ID3v2Text, SetClearsFlagsThatDescribedTheOldContent)
{
    // Flag 0x0080 marks this version 2.3 frame as compressed. Its first four bytes are the length
    // field that goes with that flag.
    TMemoryStream stream(Tag(3, 0, Frame23("TIT2", B({0, 0, 0, 9}) + S("zzz"), 0x0080)));
    TID3v2Tag tag;
    ASSERT_EQ(tag.LoadFromStream(stream), TID3v2LoadResult::Loaded);
    ASSERT_TRUE(tag.Frames[0]->Compressed);
    ASSERT_TRUE(tag.SetUnicodeText("TIT2", u"plain"));
    // The setter clears the compression and data-length flags, because they described content that
    // the plain new text replaces.
    EXPECT_FALSE(tag.Frames[0]->Compressed);
    EXPECT_FALSE(tag.Frames[0]->DataLengthIndicator);
    EXPECT_EQ(tag.GetUnicodeText("TIT2"), u"plain");
}

TEST(ID3v2Comments, Read)
{
    struct Case {
        const char* name;
        Bytes content;
        std::u16string language, description, text;
    };
    // Comment content is laid out as encoding byte, three language bytes, a terminated
    // description, then the text. Only the first string after the description counts, and it is
    // not trimmed even though TrimText is on. Content cut short inside the language gives a
    // partial language, and zero bytes in it are dropped.
    const Case cases[] = {
        {"ISO-8859-1", B({0}) + S("eng") + S("desc") + B({0}) + S("text"), u"eng", u"desc", u"text"},
        {"UTF-16, second string inherits big-endian",
         B({1}) + S("deu") + B({0xFE, 0xFF, 0, 'D', 0, 0}) + B({0, 'T', 0, 'x'}), u"deu", u"D", u"Tx"},
        {"only the first string after the description; not trimmed",
         B({0}) + S("eng") + B({0}) + S(" a ") + B({0}) + S("b"), u"eng", u"", u" a "},
        {"language cut short", B({0, 'e'}), u"e", u"", u""},
        {"language with zero bytes", B({0, 'e', 'n', 0}) + S("d") + B({0}) + S("t"), u"en", u"d", u"t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tag = WithFrame("COMM", c.content);
        TLanguageID language{};
        std::u16string description;
        EXPECT_EQ(tag->GetUnicodeComment("COMM", language, description), c.text);
        EXPECT_EQ(LanguageIDToText(language), c.language);
        EXPECT_EQ(description, c.description);
    }
}

TEST(ID3v2Comments, WriteAndTheFirstFrameRule)
{
    // The first COMM frame holds language "eng", description "first" and text "one". A second COMM
    // frame follows with its own values.
    auto tag = WithFrame("COMM", B({0}) + S("eng") + S("first") + B({0}) + S("one"));
    const int second = tag->AddFrame(TextToFrameID("COMM"));
    ASSERT_TRUE(tag->SetUnicodeContent(second, u"two", TextToLanguageID(u"fra"), u"second"));

    // Setting by ID changes only the first COMM frame. In the expected bytes below, the empty
    // description is written as a mark plus 00 00, and the text carries its own FF FE mark.
    ASSERT_TRUE(tag->SetUnicodeComment("COMM", u"Hi", TextToLanguageID(u"eng"), u""));
    EXPECT_EQ(Hex(tag->Frames[0]->Stream.Bytes()),
              Hex(B({0x01, 0x65, 0x6E, 0x67, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFE, 0x48, 0x00, 0x69, 0x00, 0x00, 0x00})));
    TLanguageID language{};
    std::u16string description;
    EXPECT_EQ(tag->GetUnicodeComment("COMM", language, description), u"Hi");
    // The second frame still holds what SetUnicodeContent gave it.
    EXPECT_EQ(tag->GetUnicodeComment(1, language, description), u"two");
    EXPECT_EQ(description, u"second");
    EXPECT_EQ(LanguageIDToText(language), u"fra");
    // An out-of-range index returns false and writes nothing.
    EXPECT_FALSE(tag->SetUnicodeComment(7, u"x", DefaultLanguageID, u""));

    TID3v2Tag fresh;
    // With no COMM frame present, setting by ID adds one.
    ASSERT_TRUE(fresh.SetUnicodeComment("COMM", u"c", DefaultLanguageID, u"d"));
    EXPECT_EQ(fresh.FrameCount(), 1);
}

TEST(ID3v2Text, ExpandContentType)
{
    // Numbers in parentheses become genre names. Refinement text equal to the name is dropped, and
    // other text is appended after a space. Several numbers are joined with spaces. RX and CR are
    // named codes, and "((" stands for a literal parenthesis. Unclosed, unknown, out-of-range or
    // overlong forms stay as they are, and the result is trimmed.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"(17)", u"Rock"},
        {u"(17)Rock", u"Rock"},
        {u"(17)Hard", u"Rock Hard"},
        {u"(1)(2)", u"Classic Rock Country"},
        {u"(RX)", u"Remix"},
        {u"(CR)", u"Cover"},
        {u"((Live)", u"(Live)"},
        {u"(255)", u""},
        {u"(200)", u"200"},
        {u"(300)", u"(300)"},
        {u"Dance", u"Dance"},
        {u"(12", u"(12"},
        {u"()", u""},
        {u"(", u"("},
        {u"(C", u"(C"},
        {u"(RY)", u"(RY)"},
        {u"(4)  Disco ", u"Disco"},
        {u"(99999999999999999999)", u"(99999999999999999999)"},
        {u"", u""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ExpandContentType(input), expected) << std::string(input.begin(), input.end());
}

TEST(ID3v2Text, LanguageIDs)
{
    // A zero byte in a language ID is left out of the text.
    EXPECT_EQ(LanguageIDToText({0x65, 0x6E, 0x00}), u"en");
    // Short text is padded with spaces (0x20) to three bytes, and longer text is cut to three.
    EXPECT_EQ(TextToLanguageID(u"de"), (TLanguageID{0x64, 0x65, 0x20}));
    EXPECT_EQ(TextToLanguageID(u""), (TLanguageID{0x20, 0x20, 0x20}));
    EXPECT_EQ(TextToLanguageID(u"english"), (TLanguageID{'e', 'n', 'g'}));
    // U+0165 comes out as 0x65, which is the low byte of 0x0165.
    EXPECT_EQ(TextToLanguageID(u"\u0165"), (TLanguageID{0x65, 0x20, 0x20}));
}

TEST(ID3v2Text, ReadTextEncodingPutsBackNonEncodingBytes)
{
    TMemoryStream stream(B({0x41, 0x42}));
    // When the first byte is not an encoding, the result is 0 and the position stays at 0. A real
    // encoding byte is consumed, leaving the position at 1.
    EXPECT_EQ(ReadTextEncoding(stream), 0);
    EXPECT_EQ(stream.Position(), 0);
    TMemoryStream utf8(B({3, 0x41}));
    EXPECT_EQ(ReadTextEncoding(utf8), 3);
    EXPECT_EQ(utf8.Position(), 1);

    TMemoryStream atEnd;
    bool bigEndian = false, terminated = false;
    // terminated reports whether the string ended at a terminator. A stream with nothing left
    // counts as terminated, while text that runs to the end without a zero does not.
    EXPECT_EQ(ReadEncodedString(atEnd, 0, bigEndian, terminated), u"");
    EXPECT_TRUE(terminated) << "a stream already at its end counts as terminated";
    TMemoryStream open(B({0x41}));
    ReadEncodedString(open, 0, bigEndian, terminated);
    EXPECT_FALSE(terminated);
}

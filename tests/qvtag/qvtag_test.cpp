/*
 * Runs the built qvtag program through a shell on files assembled byte by byte with the
 * tag_builder helpers in temporary folders, and compares its exit status and output with the exact
 * text expected. RunQvtag is the single way in: it quotes the program path, feeds standard input
 * from a file written into the test's TempDir or from /dev/null, and returns the exit code with
 * everything printed. The show tests cover the JSON, readable and brief reports, including
 * unreadable and missing files. The set tests cover editing, and what happens when a save fails or
 * a tag was not read whole. A few tests call JsonWriter, EscapeJson, ParseTrack and BriefReporter
 * directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <type_traits>

#include "json_writer.h"
#include "tag_builder.h"
#include "tag_report.h"
#include "temp_dir.h"

using namespace tagtest;

namespace {

// Outcome of one run: Status is the exit code, or -1 when the program did not exit normally; Out
// holds what it printed.
struct RunResult {
    int Status;
    std::string Out;
};

// Runs qvtag with a shell argument string, optionally feeding Input on standard input.
// With Errors, standard error comes after standard output in Out.
RunResult RunQvtag(const std::string& Args, const std::string& Input = "", const TempDir* Dir = nullptr,
                   bool Errors = false)
{
    // Only the program path is single-quoted; Args reach the shell unchanged, so callers quote
    // each file path themselves, as every test here does. Without Errors, standard error is
    // discarded and Out is standard output alone.
    std::string cmd = std::string("'") + QVTAG_PATH + "' " + Args + (Errors ? " 2>&1" : " 2>/dev/null");
    // Input is used only when a TempDir is given: it is written to stdin.txt there and redirected
    // in. Otherwise standard input is /dev/null, so the program never waits on the terminal.
    if (Dir) {
        const auto input = Dir->File("stdin.txt");
        std::FILE* f = std::fopen(input.c_str(), "w");
        std::fputs(Input.c_str(), f);
        std::fclose(f);
        cmd += " < '" + input + "'";
    } else {
        cmd += " < /dev/null";
    }
    // All output is read to end of file before pclose, which then waits for the command and
    // returns its wait status.
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    // WEXITSTATUS is only meaningful after WIFEXITED confirms a normal exit; a signal or other end
    // gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The audio object as reported when no MPEG audio was found: every number zero, every enumeration
// unknown, play time 00:00. Files whose bytes hold no frame, and files that cannot be opened, end
// with it.
const char* const ClearedAudio =
    R"("audio":{"sourceFileType":"sftUnknown","position":0,"header":0,"frameSize":0,"version":"tmpegvUnknown",)"
    R"("layer":"tmpeglUnknown","bitRate":0,"sampleRate":0,"channelMode":"tmpegcmUnknown","padding":false,)"
    R"("crc":false,"vbr":false,"hasXing":false,"hasInfo":false,"hasVBRI":false,"frameCount":0,"bytes":0,)"
    R"("quality":0,"encoderDelay":0,"encoderPadding":0,"apev2TagSize":0,"tagBitRate":0,"playTime":0,)"
    R"("playTimeText":"00:00"})";

}  // namespace

TEST(QvtagShowJson, EveryFieldOfAHandBuiltFile)
{
    TempDir dir;
    // A text frame with a quote, a tab and an unpaired surrogate; a comment with a backslash; a
    // chapter with a title; a table of contents; a frame with no text of its own.
    const Bytes text = B({1, 0xFF, 0xFE}) + Utf16LE(u"a\"\t") + B({0x00, 0xD8}) + Utf16LE(u"z") + B({0, 0});
    // Encoding 0, "eng", description "d" with its terminator, then the text: 1 + 3 + 1 + 1 + 2 = 8
    // bytes.
    const Bytes comm = B({0}) + S("eng") + S("d") + B({0}) + S("c\\");
    // "c1" with its terminator (3), four 4-byte big-endian values (16) and a TIT2 sub-frame of 10
    // header and 3 body bytes (13): 32 in all.
    const Bytes chap = S("c1") + B({0}) + BigEndian(1) + BigEndian(2) + BigEndian(3) + BigEndian(4) +
                       Frame23("TIT2", B({0}) + S("Ch"));
    // "t" and its terminator, the flags byte reported as ctocFlags 1, a byte before the one child
    // id "c1" with its terminator: 7 bytes.
    const Bytes ctoc = S("t") + B({0, 1, 1}) + S("c1") + B({0});
    const Bytes frames = Frame23("TIT2", text) + Frame23("COMM", comm) + Frame23("CHAP", chap) + Frame23("CTOC", ctoc) +
                         Frame23("WXXX", B({0, 0}));
    const Bytes file =
        Tag(3, 0, frames, 4) + Bytes(10, 0x55) + Lyrics3({{"IND", "1"}}) +
        V1Tag({.Title = "T\xE9", .Artist = "A", .Album = "B", .Year = "1999", .Comment = "C", .Track = 2, .Genre = 17});
    const auto path = dir.Write("x.mp3", file);

    const RunResult r = RunQvtag("show --json '" + path + "'");
    EXPECT_EQ(r.Status, 0);
    // Byte 0xE9 of the ID3v1 title comes out as UTF-8 C3 A9, genre 17 as "Rock", and the unpaired
    // surrogate as U+FFFD (EF BF BD). Quote, tab and backslash are escaped, and "content" is each
    // frame body in hex.
    const std::string expected =
        R"({"file":")" + path +
        R"(",)"
        R"("id3v1":{"result":0,"loaded":true,"title":"T)"
        "\xC3\xA9"
        R"(","artist":"A","album":"B",)"
        R"("year":"1999","comment":"C","genre":"Rock","track":2,"trackString":"2","revision1":true,)"
        R"("lyricsSize":35,"lyrics":[{"id":"IND","data":"1"}]},)"
        R"("id3v2":{"result":0,"loaded":true,"majorVersion":3,"minorVersion":0,"size":128,"flags":0,)"
        R"("wasUnsynchronised":false,"extendedHeader":false,"frames":[)"
        R"({"id":"TIT2","flags":0,"length":15,"content":"01fffe61002200090000d87a000000",)"
        R"("text":"a\"\t)"
        "\xEF\xBF\xBD"
        R"(z"},)"
        R"({"id":"COMM","flags":0,"length":8,"content":"00656e676400635c",)"
        R"("comment":{"language":"eng","description":"d","text":"c\\"}},)"
        R"({"id":"CHAP","flags":0,"length":32,)"
        R"("content":"6331000000000100000002000000030000000454495432000000030000004368",)"
        R"("elementId":"c1","startTime":1,"endTime":2,"startOffset":3,"endOffset":4,)"
        R"("subFrames":[{"id":"TIT2","flags":0,"length":3,"content":"004368","text":"Ch"}]},)"
        R"({"id":"CTOC","flags":0,"length":7,"content":"74000101633100","elementId":"t","ctocFlags":1,)"
        R"("childElementIds":["c1"],"subFrames":[]},)"
        R"({"id":"WXXX","flags":0,"length":2,"content":"0000"}]},)" +
        std::string(ClearedAudio) + "}\n";
    EXPECT_EQ(r.Out, expected);
}

TEST(QvtagShowJson, UnreadableFilesStillGetTheirLine)
{
    TempDir dir;
    // A header with major version 5 and size 0: the file opens, but its ID3v2 tag is not loaded
    // (result 8), while its version numbers still appear in the report.
    const auto v5 = dir.Write("v5.mp3", S("ID3") + B({5, 1, 0}) + SyncSafe(0));
    const auto missing = dir.File("missing.mp3");
    // The missing file comes first. Each file still gets its own line and the exit status stays 0,
    // so one bad file does not stop the rest.
    const RunResult r = RunQvtag("show --json '" + missing + "' '" + v5 + "'");
    EXPECT_EQ(r.Status, 0);
    const std::string v1Empty =
        R"("title":"","artist":"","album":"","year":"","comment":"","genre":"","track":0,"trackString":"",)"
        R"("revision1":false,"lyricsSize":0,"lyrics":[]},)";
    const std::string expected =
        R"({"file":")" + missing + R"(","id3v1":{"result":3,"loaded":false,)" + v1Empty +
        R"("id3v2":{"result":4,"loaded":false,"majorVersion":3,"minorVersion":0,"size":0,"flags":0,)"
        R"("wasUnsynchronised":false,"extendedHeader":false,"frames":[]},)" +
        ClearedAudio + "}\n" + R"({"file":")" + v5 + R"(","id3v1":{"result":65535,"loaded":false,)" + v1Empty +
        R"("id3v2":{"result":8,"loaded":false,"majorVersion":5,"minorVersion":1,"size":0,"flags":0,)"
        R"("wasUnsynchronised":false,"extendedHeader":false,"frames":[]},)" +
        ClearedAudio + "}\n";
    EXPECT_EQ(r.Out, expected);
}

TEST(QvtagShowJson, NamesFromStandardInputInOrder)
{
    TempDir dir;
    const auto a = dir.Write("a.mp3", Tag(3, 0, Frame23("TIT2", B({0}) + S("First"))));
    const auto b = dir.Write("b.mp3", Tag(4, 0, Frame24("TIT2", B({3}) + S("Second"))));
    // "-" makes qvtag read names from standard input, one per line. The CRLF ending and the
    // trailing empty line must yield neither a name with a carriage return nor an extra record.
    const RunResult r = RunQvtag("show --json -", a + "\n" + b + "\r\n\n", &dir);
    EXPECT_EQ(r.Status, 0);
    const auto newline = r.Out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // rfind with position 0 can only match at the start, so this checks that the first line begins
    // with a's record.
    EXPECT_EQ(r.Out.rfind(R"({"file":")" + a + "\"", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(R"("text":"First")"), std::string::npos);
    // b.size() + 10 covers the 9 characters of {"file":", the name and the closing quote, so the
    // second line must begin with b's record.
    EXPECT_EQ(r.Out.compare(newline + 1, b.size() + 10, R"({"file":")" + b + "\""), 0) << r.Out;
    EXPECT_NE(r.Out.find(R"("text":"Second")", newline), std::string::npos);
    // Exactly two newlines means one record per file, in input order.
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 2);
}

TEST(QvtagShow, ReadableOutput)
{
    TempDir dir;
    const auto path = dir.Write("r.mp3", Tag(3, 0, Frame23("TIT2", B({0}) + S("Readable"))) +
                                             V1Tag({.Title = "V1 Title", .Genre = 17}));
    const RunResult r = RunQvtag("show '" + path + "'");
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("V1 Title"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("TIT2 Readable"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Rock"), std::string::npos) << r.Out;
}

TEST(QvtagShow, UsageErrors)
{
    // Each of these argument strings must end with exit status 2, from no arguments at all to an
    // unknown flag; --help alone exits 0.
    const char* const cases[] = {"", "show", "show --json", "show --brief", "list x.mp3", "show --bogus x.mp3"};
    for (const char* args : cases)
        EXPECT_EQ(RunQvtag(args).Status, 2) << args;
    EXPECT_EQ(RunQvtag("--help").Status, 0);
}

TEST(QvtagFormat, JsonEscapesAndNumbers)
{
    EXPECT_EQ(qvtag::EscapeJson("a\"b\\c\n\x01"), "a\\\"b\\\\c\\n\\u0001");
    qvtag::JsonWriter json;
    json.BeginArray();
    // Doubles print in the shortest form that reads back the same: 261.0 as 261 with no fraction,
    // 1/3 with 16 significant digits.
    json.Double(0.1);
    json.Double(261.0);
    json.Double(1.0 / 3.0);
    // A lone low surrogate in UTF-16 and the invalid byte 0xFF in UTF-8 both come out as U+FFFD,
    // so the written text stays valid UTF-8.
    json.String(std::u16string(u"\xDC00x"));
    json.String(std::string_view("bad\xFF.mp3"));
    json.EndArray();
    EXPECT_EQ(json.Text(), "[0.1,261,0.3333333333333333,\"\xEF\xBF\xBDx\",\"bad\xEF\xBF\xBD.mp3\"]");
}

TEST(QvtagShowJson, Version22IdsWithoutEquivalentKeepThreeCharacters)
{
    TempDir dir;
    // Version 2.2 frames have three-character ids. TT2 is reported under its 2.3 id TIT2 with its
    // text. XYZ, with no such id, keeps its three characters and gets no decoded text.
    const auto path = dir.Write("v22.mp3", Tag(2, 0, Frame22("XYZ", S("raw")) + Frame22("TT2", B({0}) + S("T"))));
    const RunResult r = RunQvtag("show --json '" + path + "'");
    EXPECT_NE(r.Out.find(R"({"id":"XYZ","flags":0,"length":3,"content":"726177"})"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(R"({"id":"TIT2","flags":0,"length":2,"content":"0054","text":"T"})"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find(R"("majorVersion":2,)"), std::string::npos);
}

namespace {

// A UTF-16 text body: encoding byte 1, byte-order mark FF FE for little-endian, the code units,
// then a two-byte terminator.
Bytes Utf16Text(const std::u16string& Value)
{
    return B({1, 0xFF, 0xFE}) + Utf16LE(Value) + B({0, 0});
}

// Two MPEG-1 Layer III frames at 128 kbit/s: enough for the search to find audio.
const Bytes TwoFrames = MpegFrame(Mpeg1Header, Mpeg1FrameSize) + MpegFrame(Mpeg1Header, Mpeg1FrameSize);

}  // namespace

TEST(QvtagShowBrief, OneLinePerFileAsTheImportChooses)
{
    TempDir dir;
    // ID3v2 title, album, year, genre reference and unid over an ID3v1 tag; a file the import would
    // skip (no ID3v1 artist); a file with no tags; a missing file. Tabs and line breaks in texts
    // become spaces.
    const auto both =
        dir.Write("both.mp3", Tag(3, 0,
                                  Frame23("TIT2", Utf16Text(u"Caf\u00E9\tNight")) +
                                      Frame23("TALB", Utf16Text(u"Album")) + Frame23("TYER", Utf16Text(u"2021")) +
                                      Frame23("TCON", B({0}) + S("(17)") + B({0}) + S("Live")) +
                                      Frame23("TMED", Utf16Text(u"4711"))) +
                                  TwoFrames + V1Tag({.Title = "Old", .Artist = "DJ", .Genre = 35}));
    const auto v2only = dir.Write("v2only.mp3", Tag(4, 0, Frame24("TIT2", B({3}) + S("Only"))) + TwoFrames);
    const auto none = dir.Write("none.mp3", Zeros(100));
    const auto missing = dir.File("missing.mp3");
    // All four names come on standard input, and each produces one line even when the file has no
    // tags or does not exist.
    const RunResult r = RunQvtag("show --brief -", both + "\n" + v2only + "\n" + none + "\n" + missing + "\n", &dir);
    // Fields per line, tab-separated: path, title, artist, album, year, genre, play time, bit rate
    // and the TMED text. For both.mp3 the ID3v2 title replaces the ID3v1 "Old", while the artist
    // DJ comes from ID3v1 because no TPE1 is present. TCON's "(17)" and "Live" join as "Rock
    // Live". Files without tags or audio get empty fields, 00:00 and bit rate 0.
    EXPECT_EQ(r.Status, 0);
    // 834 bytes at 128 kbit/s: 0.052 s.
    EXPECT_EQ(r.Out, both + "\tCaf\xC3\xA9 Night\tDJ\tAlbum\t2021\tRock Live\t00:00\t128\t4711\n" +  //
                         v2only + "\tOnly\t\t\t\t\t00:00\t128\t\n" +                                 //
                         none + "\t\t\t\t\t\t00:00\t0\t\n" +                                         //
                         missing + "\t\t\t\t\t\t00:00\t0\t\n");
}

TEST(QvtagShowBrief, ReporterOwnsItsTagObjectsAlone)
{
    // A copy would share the tag objects and free them twice; a moved reporter goes on reading.
    static_assert(!std::is_copy_constructible_v<qvtag::BriefReporter>);
    static_assert(!std::is_copy_assignable_v<qvtag::BriefReporter>);
    TempDir dir;
    // A file that is only an ID3v1 tag, with no audio frames, so its line ends with 00:00 and bit
    // rate 0.
    const auto path = dir.Write("song.mp3", V1Tag({.Title = "T", .Artist = "A"}));
    qvtag::BriefReporter first;
    const std::string line = first.Line(path);
    EXPECT_EQ(line, path + "\tT\tA\t\t\t\t00:00\t0\t\n");
    // The move-constructed reporter and the move-assigned one must each still produce the same
    // line for the same file.
    qvtag::BriefReporter moved(std::move(first));
    EXPECT_EQ(moved.Line(path), line);
    qvtag::BriefReporter assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Line(path), line);
}

TEST(QvtagSet, EditsBothTagsAndReportsEachSave)
{
    TempDir dir;
    const Bytes audio = TwoFrames;
    const auto path = dir.Write("song.mp3", audio);
    // title=A=B splits at the first '=', so the title is "A=B". Track 263 is stored as 7 (263 −
    // 256), the wrap ParseTrack shows. The genre is given by name, and the comment language "de"
    // is padded to three characters as "de ".
    const RunResult r = RunQvtag("set '" + path +
                                 "' --v1 title=A=B --v1 artist=Me --v1 track=263 --v1 genre=Rock "
                                 "--v2 TIT2='Grüße' --v2 TMED=99 --v2-comment 'Nice one' --v2-comment-lang de "
                                 "--v2-comment-desc why");
    EXPECT_EQ(r.Status, 0);
    // One report line per tag saved, ID3v1 first, each with that save's result code.
    EXPECT_EQ(r.Out, "id3v1 save: 0\nid3v2 save: 0\n");

    const RunResult shown = RunQvtag("show --json '" + path + "'");
    // sftMPEG and tagBitRate 128 show that the audio is still found after the edit.
    for (const char* part : {R"("title":"A=B","artist":"Me")", R"("genre":"Rock","track":7)", R"("text":"Grüße")",
                             R"("comment":{"language":"de ","description":"why","text":"Nice one"})", R"("id":"TMED")",
                             R"("sourceFileType":"sftMPEG")", R"("tagBitRate":128)"})
        EXPECT_NE(shown.Out.find(part), std::string::npos) << part << "\n" << shown.Out;

    // The audio sits unchanged between the new ID3v2 tag and the new ID3v1 tag.
    const Bytes saved = TempDir::Read(path);
    // The ID3v2 size is syncsafe, seven bits per byte: bytes 00 00 01 00 give 1 << 7 = 128. Adding
    // the 10-byte header puts the audio at offset 138, and the last 128 bytes are the ID3v1 tag.
    const size_t tagEnd =
        ((saved[6] & 0x7F) << 21 | (saved[7] & 0x7F) << 14 | (saved[8] & 0x7F) << 7 | (saved[9] & 0x7F)) + 10;
    EXPECT_EQ(Bytes(saved.begin() + tagEnd, saved.end() - 128), audio);
}

TEST(QvtagSet, TrackAsTheEditorReadsIt)
{
    // 263 gives 7 and -1 gives 255, so the value wraps at 256. A leading '+' is accepted. An empty
    // text, trailing letters, a leading space and 99999999999 all give 0.
    const std::pair<const char*, int> cases[] = {{"7", 7},  {"263", 7}, {"-1", 255},        {"+3", 3}, {"", 0},
                                                 {"7a", 0}, {"x", 0},   {"99999999999", 0}, {" 5", 0}};
    for (const auto& [text, track] : cases)
        EXPECT_EQ(qvtag::ParseTrack(text), track) << text;
}

TEST(QvtagSet, UsageErrorsAndFailedSaves)
{
    TempDir dir;
    const auto path = dir.Write("song.mp3", TwoFrames);
    const std::string f = "'" + path + "'";
    // Each case must exit with 2: no file, edits with no file, an unknown field, a field without
    // '=', v2 ids of three and of five characters, --v2 with nothing after it, a comment language
    // or description without --v2-comment, no edit at all, two files, and an unknown option.
    const std::string cases[] = {
        "set",
        "set --v1 title=x",
        "set " + f + " --v1 bogus=x",
        "set " + f + " --v1 title",
        "set " + f + " --v2 TIT=x",
        "set " + f + " --v2 TIT22=x",
        "set " + f + " --v2",
        "set " + f + " --v2-comment-lang deu",
        "set " + f + " --v2-comment-desc d",
        "set " + f,
        "set " + f + " " + f + " --v1 title=x",
        "set " + f + " --bogus",
    };
    for (const auto& args : cases)
        EXPECT_EQ(RunQvtag(args).Status, 2) << args;
    // After all these runs the file still holds exactly the audio it was written with, so no usage
    // error wrote anything.
    EXPECT_EQ(TempDir::Read(path), TwoFrames);

    // A save that fails: the version 5 tag cannot be written (8); the ID3v1 save still works.
    const auto v5 = dir.Write("v5.mp3", S("ID3") + B({5, 0, 0}) + SyncSafe(0) + TwoFrames);
    const RunResult r = RunQvtag("set '" + v5 + "' --v1 title=x --v2 TIT2=y");
    // The failed ID3v2 save makes the exit status 1 even though the ID3v1 save succeeded; both
    // results are still printed.
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "id3v1 save: 0\nid3v2 save: 8\n");
}

TEST(QvtagSet, TagNotReadWholeIsLeftAlone)
{
    // A garbage frame id in the middle: the frames after it were never read, so nothing is written,
    // not even the ID3v1 edit.
    TempDir dir;
    const Bytes broken =
        Tag(3, 0, Frame23("TIT2", B({0}) + S("Old")) + S("ab!x") + Frame23("TPE1", B({0}) + S("Kept")), 200) +
        TwoFrames;
    const auto path = dir.Write("broken.mp3", broken);
    // Errors is true, so the explanation on standard error follows the report in Out.
    const RunResult r = RunQvtag("set '" + path + "' --v1 title=x --v2 TMED=42", "", nullptr, true);
    EXPECT_EQ(r.Status, 1);
    // Only result 12 and the message appear: the ID3v1 edit is not saved either, and the file
    // stays byte for byte as it was.
    EXPECT_EQ(r.Out,
              "id3v2 save: 12\nqvtag: " + path + ": the ID3v2 tag could not be read whole; nothing was written\n");
    EXPECT_EQ(TempDir::Read(path), broken);

    // An ID3v1 edit alone does not touch the ID3v2 tag and goes ahead.
    const RunResult v1 = RunQvtag("set '" + path + "' --v1 title=x");
    EXPECT_EQ(v1.Status, 0);
    EXPECT_EQ(v1.Out, "id3v1 save: 0\n");
    const Bytes saved = TempDir::Read(path);
    // The ID3v1 save appends exactly one 128-byte tag and leaves every earlier byte, the unread
    // ID3v2 tag included, untouched.
    ASSERT_EQ(saved.size(), broken.size() + 128);
    EXPECT_EQ(Bytes(saved.begin(), saved.end() - 128), broken);
}

TEST(QvtagShow, TagNotReadWholeIsNamed)
{
    TempDir dir;
    const auto path =
        dir.Write("broken.mp3", Tag(3, 0, Frame23("TIT2", B({0}) + S("Old")) + S("ab!x") + S("more bytes")));
    const RunResult r = RunQvtag("show '" + path + "'");
    EXPECT_EQ(r.Status, 0);
    // The readable report lists the frames read before the bad id, then notes that the rest could
    // not be read; the exit status stays 0.
    EXPECT_NE(r.Out.find("TIT2 Old\n    (not read whole: the frames after these could not be read)\n"),
              std::string::npos)
        << r.Out;
}

TEST(QvtagShowJson, AudioOfAFileWithAnInfoHeader)
{
    TempDir dir;
    // LAME's Info header: 9993 frames, delay 576, padding 1260, so 261 seconds at a constant 128 kbit/s.
    const Bytes audio = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Info", 9993, B({0x24, 0x04, 0xEC}))) +
                        MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    const Bytes tag = Tag(3, 0, Frame23("TIT2", B({0}) + S("x")));
    const auto path = dir.Write("info.mp3", tag + audio);
    const RunResult r = RunQvtag("show --json '" + path + "'");
    EXPECT_EQ(r.Status, 0);
    // position equals the ID3v2 tag's size, so the audio starts right after it. frameSize 417 is
    // 144 × 128000 / 44100 truncated, for Layer III at 44100 Hz without padding. playTime 261
    // shows as 04:21 (4 × 60 + 21). An Info header sets hasInfo and leaves vbr false.
    const std::string expected =
        R"("audio":{"sourceFileType":"sftMPEG","position":)" + std::to_string(tag.size()) +
        R"(,"header":4294676480,"frameSize":417,"version":"tmpegv1","layer":"tmpegl3","bitRate":128,)"
        R"("sampleRate":44100,"channelMode":"tmpegcmStereo","padding":false,"crc":false,"vbr":false,)"
        R"("hasXing":false,"hasInfo":true,"hasVBRI":false,"frameCount":9993,"bytes":0,"quality":0,)"
        R"("encoderDelay":576,"encoderPadding":1260,"apev2TagSize":0,"tagBitRate":128,"playTime":261,)"
        R"("playTimeText":"04:21"}})";
    EXPECT_NE(r.Out.find(expected), std::string::npos) << r.Out;
}

// Writes the seed corpora of the fuzz targets: small valid tags of every kind the readers know,
// so that fuzzing starts from inputs that reach deep into the parsers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/tag_builder.h"

using namespace tagtest;
namespace fs = std::filesystem;

namespace {

// Creates the folder and any missing parents before each write, so every target's corpus folder
// exists on first use. The file is opened in binary mode so every byte value reaches disk
// unchanged, and rerunning the program overwrites older seeds of the same name.
void Write(const fs::path& Dir, const std::string& Name, const Bytes& Content)
{
    fs::create_directories(Dir);
    std::ofstream out(Dir / Name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
}

}  // namespace

// Expects exactly one argument, the root folder; each fuzz target gets a subfolder under it named
// after that target, and wrong usage returns 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path root(argv[1]);
    // Forty bytes of 0x55 go in front of the ID3v1 seeds, so the tag sits at the end of a longer
    // stream and the reader has to look back from the end to find it.
    const Bytes audio(40, 0x55);

    const fs::path v1 = root / "id3v1_load";
    Write(v1, "plain", audio + V1Tag({.Title = "Title", .Artist = "Artist", .Comment = "c", .Track = 3, .Genre = 17}));
    // A Lyrics3 block right before an ID3v1 tag, the layout found by looking back from the tag;
    // its title field carries the full text while the ID3v1 Title holds only its start.
    Write(v1, "lyrics",
          audio + Lyrics3({{"IND", "011"}, {"ETT", "A Much Longer Title"}, {"EAR", "Artist"}}) +
              V1Tag({.Title = "A Much", .Genre = 200}));
    // Six bytes with the tag marker but far too short to hold a whole ID3v1 tag.
    Write(v1, "short", S("TAGabc"));

    const fs::path v2 = root / "id3v2_load";
    // A UTF-16 text body per ID3v2: encoding byte 1, the FF FE byte-order mark, the title in
    // little-endian UTF-16, then a two-byte terminator.
    const Bytes text = B({1, 0xFF, 0xFE}) + Utf16LE(u"Title") + B({0, 0});
    // The TCON value uses parenthesised genre references for the content-type expansion, and the
    // COMM body runs encoding, language, description, NUL, text.
    Write(v2, "v23",
          Tag(3, 0,
              Frame23("TIT2", text) + Frame23("TCON", B({0}) + S("(17)(RX)Rock")) +
                  Frame23("COMM", B({0}) + S("eng") + S("d") + B({0}) + S("text")),
              16) +
              audio);
    // Tag flag 0x40 announces an extended header, which is the synchsafe size 6 followed by one
    // flag byte of zero; the frame flag words set format and status bits so the reader's flag
    // handling runs.
    Write(v2, "v24",
          Tag(4, 0x40,
              SyncSafe(6) + B({1, 0}) + Frame24("TIT2", B({3}) + S("T\xC3\xA9"), 0x0043) +
                  Frame24("TPE1", B({2, 0, 'A'}), 0x4000)));
    Write(v2, "v22", Tag(2, 0, Frame22("TT2", B({0}) + S("x")) + Frame22("PIC", B({0}) + S("JPG") + B({3, 0, 1, 2}))));
    // Flag 0x80 marks the tag unsynchronised, so the reader must drop the zero inserted after each
    // FF byte in the body.
    Write(v2, "unsync", Tag(3, 0x80, Frame23("TXXX", B({0xFF, 0x00, 0xE0, 0x00}))));
    // The TXXX body is 1 + 150 = 151 bytes, above 127, so a plain size and a synchsafe size give
    // different bytes and the reader has to tell which one was written.
    Write(v2, "v24_plain",
          Tag(4, 0, Frame24Plain("TXXX", B({0}) + Bytes(150, 'p')) + Frame24("TIT2", B({3}) + S("x")), 10));
    // The version 2.3 extended header is a big-endian size of 6 followed by six bytes: two flag
    // bytes and four for the padding size.
    Write(v2, "ext23", Tag(3, 0x40, BigEndian(6) + B({0, 0, 0, 0, 0, 0}) + Frame23("TIT2", B({0, 'a'}), 0x00E0)));
    // A table of contents naming one child "c1", and a chapter "c1" with four big-endian times and
    // offsets followed by an embedded TIT2, which reaches the sub-frame path.
    Write(v2, "chapters",
          Tag(3, 0,
              Frame23("CTOC", S("toc") + B({0, 3, 1}) + S("c1") + B({0})) +
                  Frame23("CHAP", S("c1") + B({0}) + BigEndian(0) + BigEndian(5) + BigEndian(0) + BigEndian(0) +
                                      Frame23("TIT2", B({0, 'x'})))));
    // A RIFF WAVE container holding the tag in an "id3 " chunk instead of at the start of the
    // file.
    Write(v2, "wave",
          S("RIFF") + B({0, 0, 0, 0}) + S("WAVE") + S("id3 ") + B({20, 0, 0, 0}) +
              Tag(3, 0, Frame23("TIT2", B({0, 'w'}))));

    // Audio after a tag: CBR with a LAME Info header, VBR with Xing, VBRI, MPEG-2.5, an APEv2 tag
    // before an ID3v1 tag. Also the round trip's starting files.
    const Bytes frame = MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    // An Info header in the first frame, followed by one plain frame, so the frame after the
    // header is there to confirm the first.
    const Bytes info = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Info", 2, B({0x24, 0x04, 0xEC}))) + frame;
    const Bytes xing = MpegFrame(Mpeg1Header, Mpeg1FrameSize, XingBody("Xing", 2, B({0x24, 0x04, 0xEC}))) + frame;
    const Bytes vbri =
        MpegFrame(Mpeg1Header, Mpeg1FrameSize, Zeros(32) + S("VBRI") + Zeros(6) + BigEndian(834) + BigEndian(2)) +
        frame;
    // Two frames in a row with the MPEG-2.5 header, 208 bytes each, so the second one confirms the
    // first one's length.
    const Bytes mpeg25 = MpegFrame(B({0xFF, 0xE3, 0x40, 0x00}), 208) + MpegFrame(B({0xFF, 0xE3, 0x40, 0x00}), 208);
    // The round-trip target sets TIT2 and TMED, so both frames exist here to be replaced rather
    // than added.
    const Bytes small = Tag(3, 0, Frame23("TIT2", text) + Frame23("TMED", B({0}) + S("42")), 64);
    // Each of these seeds goes into both folders, because both targets start from whole files.
    for (const char* target : {"full_load", "round_trip"}) {
        const fs::path dir = root / target;
        Write(dir, "info", small + info);
        // Audio, then zeros, an APEv2 footer and an ID3v1 tag, so the APEv2 tag has to be found by
        // looking back from the ID3v1 tag.
        Write(dir, "xing_ape_v1", small + xing + Zeros(20) + ApeFooter(52) + V1Tag({.Title = "t"}));
        Write(dir, "vbri_v24", Tag(4, 0, Frame24("TIT2", B({3}) + S("x"))) + vbri);
        // With no ID3v2 tag in front, the audio starts at byte 0, and the tail carries Lyrics3
        // before ID3v1.
        Write(dir, "mpeg25_notag", mpeg25 + Lyrics3({{"IND", "01"}}) + V1Tag({.Title = "t"}));
        Write(dir, "v22", Tag(2, 0, Frame22("TT2", B({0}) + S("x")) + Frame22("XYZ", S("y"))) + frame + frame);
        // Built by hand because of footer flag 0x10: the size 12 is the TALB frame's 10-byte
        // header plus its 2-byte body, and the "3DI" footer repeats the header after it.
        Write(dir, "footer",
              S("ID3") + B({4, 0, 0x10}) + SyncSafe(12) + Frame24("TALB", B({3}) + S("x")) + S("3DI") +
                  B({4, 0, 0x10}) + SyncSafe(12) + info);
        // Frame flags 0xE0E0 set the top three bits of both flag bytes; TIT2's 0x0080 marks it
        // compressed, so its body begins with a four-byte decompressed size of 2.
        Write(dir, "flags",
              Tag(3, 0x20,
                  Frame23("TXXX", B({7}) + S("grouped"), 0xE0E0) + Frame23("TIT2", BigEndian(2) + S("zz"), 0x0080)) +
                  info);
        // Version 2.4 sizes written plain, and tags that cannot be read whole.
        Write(dir, "v24_plain",
              Tag(4, 0,
                  Frame24("TIT2", B({3}) + S("x")) +
                      Frame24Plain("APIC", B({0}) + S("image/png") + B({0, 3, 0}) + Bytes(200, 0x89)) +
                      Frame24("TPE1", B({3}) + S("y")),
                  20) +
                  info);
        // Four bytes, one of them a character no frame identifier allows, sit where the next frame
        // ID would go, and a valid frame follows them.
        Write(dir, "garbage_id",
              Tag(3, 0, Frame23("TIT2", B({0, 'x'})) + S("ab!x") + Frame23("TPE1", B({0, 'y'}))) + info);
        // Eight zero bytes read as padding, then non-zero bytes after the padding.
        Write(dir, "junk_after", Tag(3, 0, Frame23("TIT2", B({0, 'x'})) + Zeros(8) + S("junk")) + info);
        // The TPE1 header claims 30 bytes of body, but only three bytes of the tag follow it, so
        // the frame runs past the tag's end.
        Write(dir, "past_the_tag",
              Tag(3, 0, Frame23("TIT2", B({0, 'x'})) + S("TPE1") + BigEndian(30) + B({0, 0, 0})) + info);
    }

    const fs::path bs = root / "buffered_stream";
    Write(bs, "ops", B({0x04, 0x00, 0, 0x00, 0x10, 2, 0x00, 0x05, 0, 1, 0x00, 0x03, 0, 0x05, 0x00, 4, 3, 0x02, 0x00}));
    Write(bs, "large", B({0x10, 0x00, 0, 0x08, 0x00, 1, 0x06, 0x00, 2, 0xFF, 0x00, 1, 0, 0x04, 0x00}));

    // The program's own readers: VirtualDJ's database and play history, the service's answers (the first
    // byte picks the answer, 0x10 in it claims JSON) and the INI files of the settings and the profile.
    const fs::path vdj = root / "vdj_database";
    Write(vdj, "songs",
          S("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VirtualDJ_Database Version=\"8.5\">\n"
            " <Song FilePath=\"C:\\Music\\Journey - Don't Stop Believin'.mp3\" FileSize=\"8012345\">\n"
            "  <Tags Author=\"Journey\" Title=\"Don't Stop Believin'\" Genre=\"Rock\" Album=\"Escape\" "
            "Year=\"1981\" Bpm=\"0.500\" />\n"
            "  <Infos SongLength=\"250.853\" FirstSeen=\"1700000000\" />\n </Song>\n"
            " <Song FilePath=\"/music/Beyonc\xC3\xA9 &amp; Jay-Z.mp3\">\n"
            "  <Tags Author=\"Beyonc\xC3\xA9\" Title=\"Crazy in Love\" />\n  <Infos SongLength=\"236,2\" />\n"
            " </Song>\n <Song FilePath=\"x.mp3\"><Infos /></Song>\n</VirtualDJ_Database>\n"));
    // Nested entities: a is 10 characters, b is four a's, 40, and the Title "&b;&b;" expands to
    // 80, which exercises how far entity expansion goes.
    Write(vdj, "entities",
          S("<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
            "<d><Song FilePath=\"&b;\"><Tags Title=\"&b;&b;\" /></Song><Song/></d>"));
    // Elements left open, so the reader has to stop with its own error.
    Write(vdj, "broken", S("<VirtualDJ_Database><Song FilePath=\"a.mp3\"><Tags Title=\"t\"></Song>"));

    const fs::path history = root / "play_history";
    // A byte-order mark, CRLF and LF line ends mixed in one file.
    Write(history, "utf8",
          S("\xEF\xBB\xBF#EXTVDJ:<time>21:04</time><lastplaytime>1700000000</lastplaytime>"
            "<artist>Journey</artist><title>Don't Stop Believin'</title>\r\n"
            "C:\\Music\\Journey.mp3\r\n#EXTVDJ:<time>21:09</time><title>Caf\xC3\xA9</title>\n/music/cafe.mp3\n"));
    // Single-byte text that is not valid UTF-8.
    Write(history, "windows1252", S("#EXTVDJ:<artist>Beyonc\xE9</artist><title>D\xE9j\xE0 Vu</title>\nD\xE9j\xE0.mp3"));
    // Tags closed out of order, and one never closed at all.
    Write(history, "open_tags", S("#EXTVDJ:<time>1<title>x</artist>\n"));

    // The answer fuzzer takes the first byte modulo 4 as the answer kind and bit 0x10 as the JSON
    // content type: 0x10 gives events, 0x11 details, 0x12 requests and 0x13 sign-in.
    const fs::path answer = root / "service_answer";
    Write(answer, "events",
          B({0x10}) + S(R"({"events":[{"start":"12/16/2026 05:00 PM","end":"12/16/2026 11:00 PM",)"
                        R"("title":"Nguyen Wedding","status":"Booked","unid":"A1B2C3"},{"title":null}]})"));
    Write(answer, "details",
          B({0x11}) + S(R"({"eventName":"Nguyen Wedding","startdatetime":"12/16/2026 05:00 PM",)"
                        R"("enddatetime":"12/16/2026 11:00 PM","type":"Wedding","locationName":"Hall"})"));
    Write(answer, "requests",
          B({0x12}) + S(R"({"songs":[{"title":"September","artist":"Earth, Wind & Fire","album":"",)"
                        R"("category":"Must Play","unid":"R1","path":"","sortorder":"1"}]})"));
    Write(answer, "sign_in",
          B({0x13}) + S(R"({"status":1,"path":"djs/demo.nsf","firstName":"Dana","lastName":"Lee",)"
                        R"("company":"Mix","type":"admin"})"));
    // 0x00 picks the events reader but without the JSON content type, so it receives an HTML body.
    Write(answer, "not_json", B({0x00}) + S("<html>Sign in</html>"));

    const fs::path settings = root / "settings";
    // A quoted value containing = and a comma, plus a syncRequestsInFlight that the settings
    // target checks against its allowed range.
    Write(settings, "service_ini",
          S("[General]\nloginHost=https://login.quorvel.example\npublicSite=https://quorvel.example\n"
            "communityPage=https://quorvel.example/community\ndefaultDomain=www.quorvel.example\n"
            "accountUser=tandrel\naccountPassword=\"s3cr=t, with comma\"\nsyncRequestsInFlight=6\n"));
    // The Qt INI forms @ByteArray(...) and \x escapes, which the profile reader has to decode.
    Write(settings, "profile",
          S("[General]\npath=/djs/demo.nsf/\nuser=demo\ndomain=www.quorvel.example\nfolder=/home/dj/Music\n"
            "password=@ByteArray(\\x1\\x2\\x3)\nuse_vdj=1\nwrite_m3u8=true\nHomeFolder=/home/dj/VirtualDJ\n"
            "access=admin\nfirstName=\"D\\xe9j\\xe0\"\n"));
    return 0;
}

/*
 * Tests the M3U8 and XML exports that createPlaylists writes beside the .vdjfolder files, and the
 * helpers runtimeSeconds and rekordboxLocation. Most tests build a Gig, which is a fresh folder
 * plus a music database filled by add(), call create() with event requests, and read the written
 * files back with read() and tree(). M3U8 files are compared line by line after lines() drops the
 * final empty piece. The XML file is parsed by readRekordbox() into attributes and key lists in
 * document order, and pathOf() turns each file URL back into a local path. The last tests check
 * that unchosen formats add no file, and that links or unusable event names make create() throw
 * without writing.
 */
#include "event_records.h"
#include "music_fixture.h"
#include "playlist_builder.h"
#include "playlist_exports.h"
#include "playlist_files.h"
#include "qt_printers.h"
#include "request_matcher.h"
#include "tandrel_version.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

using playlist_files::read;
using playlist_files::tree;

namespace {

// Both exports on. In the cases further down, {true, false} is the M3U8-only case and {false,
// true} the XML-only one.
const PlaylistFormats both{true, true};

// Fills only title, artist, category, path and sortorder, in the brace positions the EventRequest
// order needs, and leaves the other fields empty. Sortorder defaults to "1" and path to empty.
EventRequest request(const QString& title, const QString& artist, const QString& category,
                     const QString& sortorder = "1", const QString& path = {})
{
    return {title, artist, {}, category, {}, path, sortorder};
}

// A playlist folder and a music database whose rows carry a length and an album.
struct Gig {
    MusicFixture music;
    // Each Gig gets its own fresh folder. A test may point it elsewhere before calling create().
    QString folder = freshFolder("MyLists");
    // The builder is made from music.db, so music must stay declared above it, since members are
    // initialised in declaration order.
    PlaylistBuilder builder{music.db};

    // The runtime is stored as the text given. The exports turn it into seconds, so "03:53" comes
    // out as 233.
    void add(const QString& title, const QString& artist, const QString& location, const QString& runtime,
             const QString& album = {})
    {
        Tsong s;
        s.title = title;
        s.artist = artist;
        s.path = location;
        s.time = runtime;
        s.album = album;
        music.db.insertSong(s);
    }
    // Throws std::runtime_error when an export path is a symbolic link or the event name cannot be
    // a file name, as the last two tests show.
    void create(const QString& event, const std::vector<EventRequest>& requests, PlaylistFormats formats = both)
    {
        builder.createPlaylists(event, requests, folder, formats);
    }
    // The name may hold a subfolder, as in "Gig.subfolders/Dinner.m3u8".
    QString file(const QString& name) const { return folder + "/" + name; }
};

// Splitting "a\nb\n" gives "a", "b", "". The empty last piece proves the file ends with a line
// feed, and it is removed so callers compare only real lines.
QStringList lines(const QByteArray& bytes)
{
    QStringList out = QString::fromUtf8(bytes).split(u'\n');
    EXPECT_EQ(out.last(), "") << "the last line ends with a line feed";
    out.removeLast();
    return out;
}

// A rekordbox file as a reader sees it.
struct Rekordbox {
    struct Track {
        QString name, artist, album, totalTime, location;
    };
    QXmlStreamAttributes root, product, rootNode, eventNode;
    QString collectionEntries;
    // A map sorts by id, so trackOrder below keeps the order the TRACK elements appeared in.
    std::map<int, Track> tracks;  // by TrackID
    std::vector<int> trackOrder;
    struct List {
        QXmlStreamAttributes node;
        std::vector<int> keys;
    };
    // One entry per playlist node under the event node, holding the Key of each of its children in
    // file order.
    std::vector<List> lists;
    QString error;
};

// Walks DJ_PLAYLISTS > PRODUCT, COLLECTION > TRACK*, then PLAYLISTS > root NODE > event NODE >
// playlist NODE* > entries. A mismatch is appended to error rather than stopping, so one run
// reports every misplaced element.
Rekordbox readRekordbox(const QByteArray& bytes)
{
    Rekordbox r;
    QXmlStreamReader xml(bytes);
    // Reads the next start element at the current depth. If it is missing or differently named,
    // both names go into error.
    const auto expect = [&](const char* name) {
        if (!xml.readNextStartElement() || xml.name() != QLatin1String(name))
            r.error += QString("expected <%1>, found <%2>; ").arg(name, xml.name());
    };
    expect("DJ_PLAYLISTS");
    r.root = xml.attributes();
    expect("PRODUCT");
    r.product = xml.attributes();
    // Skipping PRODUCT's content lets the next read land on its sibling COLLECTION, not on a
    // child.
    xml.skipCurrentElement();
    expect("COLLECTION");
    r.collectionEntries = xml.attributes().value("Entries").toString();
    // Stops at COLLECTION's end tag, so the expect that follows reads its sibling PLAYLISTS.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"TRACK")
            r.error += "a collection child not a TRACK; ";
        const QXmlStreamAttributes a = xml.attributes();
        // toInt gives 0 for a missing or non-numeric TrackID.
        const int id = a.value("TrackID").toInt();
        r.trackOrder.push_back(id);
        r.tracks[id] = {a.value("Name").toString(), a.value("Artist").toString(), a.value("Album").toString(),
                        a.value("TotalTime").toString(), a.value("Location").toString()};
        xml.skipCurrentElement();
    }
    expect("PLAYLISTS");
    expect("NODE");
    r.rootNode = xml.attributes();
    expect("NODE");
    r.eventNode = xml.attributes();
    // Each start element here is a playlist node. The inner loop reads its entries until the
    // node's end tag, then the outer loop moves to the next playlist.
    while (xml.readNextStartElement()) {
        Rekordbox::List list{xml.attributes(), {}};
        while (xml.readNextStartElement()) {
            list.keys.push_back(xml.attributes().value("Key").toInt());
            xml.skipCurrentElement();
        }
        r.lists.push_back(list);
    }
    // Reading to the end lets a broken tail, such as an unclosed element, set hasError.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        r.error += xml.errorString();
    return r;
}

// What a reader of the URL gets back: the local path the Location names.
QString pathOf(const QString& location)
{
    const QString prefix = "file://localhost/";
    if (!location.startsWith(prefix))
        return "(not a file://localhost/ URL: " + location + ")";
    // The encoded location is plain ASCII, so toLatin1 keeps it byte for byte, and
    // fromPercentEncoding decodes the bytes as UTF-8: "Beyonc%C3%A9" gives "Beyoncé".
    const QString path = QUrl::fromPercentEncoding(location.mid(prefix.size()).toLatin1());
    // A colon in the second place marks a drive path, which is returned as is. Any other path gets
    // back the leading slash the prefix absorbed.
    return path.size() > 1 && path[1] == u':' ? path : "/" + path;
}

}  // namespace

// Worked values: "1:02:03" is 3600 + 120 + 3 = 3723. Two parts allow minutes past 59 ("120:00" is
// 7200), but three parts do not ("1:60:00"). Seconds past 59, digits outside ASCII, empty parts, a
// sign, a single number, four parts and surrounding spaces are covered too; spaces are trimmed, so
// " 0:07 " is 7.
TEST(PlaylistExports, RuntimeGivesSecondsOrMinusOneWhenUnknown)
{
    const std::pair<QString, int> cases[] = {
        {"03:45", 225},   {"3:05", 185},   {"1:02:03", 3723},   {"120:00", 7200},
        {" 04:00 ", 240}, {"00:00", -1},  // how the import stores a length it could not tell
        {"", -1},         {"12", -1},      {"3:5x", -1},        {"3:75", -1},
        {"1:60:00", -1},  {"1:2:3:4", -1}, {"-1:00", -1},       {":30", -1},
        {"3:", -1},       {"٣:٤٥", -1},    {"99999999:00", -1},  // more seconds than the format's number holds
        {" 0:07 ", 7},    {"75:00", 4500}, {"abc", -1},         {"3.45", -1},
    };
    for (const auto& [runtime, seconds] : cases)
        EXPECT_EQ(runtimeSeconds(runtime), seconds) << runtime.toStdString();
}

// Spaces, '#', '%', '?', '&', '+', ':', ';', '=' and the UTF-8 bytes of non-ASCII characters are
// percent-encoded. The colon after a drive letter stays as written. A backslash is encoded as %5C
// in a POSIX path but becomes '/' after a drive letter.
TEST(PlaylistExports, RekordboxLocationIsAPercentEncodedFileUrl)
{
    const std::pair<QString, QString> cases[] = {
        {"/music/a.mp3", "file://localhost/music/a.mp3"},
        {"/music/My Song #1.mp3", "file://localhost/music/My%20Song%20%231.mp3"},
        {"/music/Beyoncé/Halo.mp3", "file://localhost/music/Beyonc%C3%A9/Halo.mp3"},
        {"/m/100%?&+:;=.mp3", "file://localhost/m/100%25%3F%26%2B%3A%3B%3D.mp3"},
        {"/m/a\\b.mp3", "file://localhost/m/a%5Cb.mp3"},  // a backslash is a POSIX name's own character
        {"/m/🎵.mp3", "file://localhost/m/%F0%9F%8E%B5.mp3"},
        {"C:/Music/A B.mp3", "file://localhost/C:/Music/A%20B.mp3"},
        {"c:\\Music\\Sub\\Song.mp3", "file://localhost/c:/Music/Sub/Song.mp3"},
    };
    for (const auto& [path, location] : cases) {
        EXPECT_EQ(rekordboxLocation(path), location) << path.toStdString();
        // The drive-letter path with backslashes comes back with slashes, so paths holding a
        // backslash are left out of the round trip.
        if (!path.contains(u'\\')) {
            EXPECT_EQ(pathOf(rekordboxLocation(path)), path);
        }
    }
}

// The M3U8 lists the library's own file of each request, whatever the sortorder chose for VirtualDJ,
// with the library row's artist, title and length, and names in a comment what the library lacks.
TEST(PlaylistExports, M3u8ListsTheLocalFilesAndNamesTheMissingSongs)
{
    Gig gig;
    // Lengths as seconds: 03:53 is 233, 1:05:59 is 3959, 02:01 is 121. "00:00" and "" both give
    // -1.
    gig.add("Happy", "Pharrell Williams", "/music/Pharrell Williams/Happy.mp3", "03:53");
    gig.add("Bohemian Rhapsody", "Queen", "/music/Queen/Bohemian Rhapsody.mp3", "1:05:59");
    gig.add("Unknown Length", "Band", "/music/Band/Unknown Length.mp3", "00:00");
    gig.add("No Length", "Band", "/music/Band/No Length.mp3", "");
    gig.add("Café #5", "Zoë", "/music/Zoë/Café #5.mp3", "02:01");
    gig.add("Shout", "Isley Brothers", "/music/Isley Brothers/Shout.mp3", "04:30");
    // A file chosen by hand that has left the library since: the request's texts name it.
    gig.music.db.rememberChosenFile(requestKey("Old Band", "Gone Song"),
                                    {"Old Band", "Gone Song", "/music/moved away/Gone Song.mp3"});
    // Entries come out in request order, not by sortorder: Happy (sortorder 2) precedes Missing
    // Song (1). The request "pharrell" is matched to the row "Pharrell Williams", and the output
    // uses the row's artist. The request paths do not appear in the file.
    gig.create("Gig", {
                          request("Happy", "pharrell", "mustPlay", "2", "https://cdn.example/happy.mp3"),
                          request("Missing Song", "Nobody", "mustPlay", "1", "https://cdn.example/missing.mp3"),
                          request("Bohemian Rhapsody", "Queen", "mustPlay", "6", "https://cdn.example/bo.mp3"),
                          request("Unknown Length", "Band", "mustPlay"),
                          request("No Length", "Band", "mustPlay"),
                          request("Line\r\nBreak", "Some\tone", "mustPlay"),
                          request("Gone Song", "Old Band", "mustPlay"),
                          request("Café #5", "Zoë", "mustPlay"),
                          request("Shout", "Isley Brothers", "dinner"),
                          request("Nowhere", "Nobody", "dinner"),
                      });

    // In the expected names, each of \r, \n and \t became a space, which is why "Line\r\nBreak"
    // reads "Line  Break" with two spaces.
    EXPECT_EQ(lines(read(gig.file("Gig.m3u8"))),
              QStringList({"#EXTM3U", "#EXTINF:233,Pharrell Williams - Happy", "/music/Pharrell Williams/Happy.mp3",
                           "# not in library: Nobody - Missing Song", "#EXTINF:3959,Queen - Bohemian Rhapsody",
                           "/music/Queen/Bohemian Rhapsody.mp3", "#EXTINF:-1,Band - Unknown Length",
                           "/music/Band/Unknown Length.mp3", "#EXTINF:-1,Band - No Length", "/music/Band/No Length.mp3",
                           "# not in library: Some one - Line  Break", "#EXTINF:-1,Old Band - Gone Song",
                           "/music/moved away/Gone Song.mp3", "#EXTINF:121,Zoë - Café #5", "/music/Zoë/Café #5.mp3"}));
    // mustPlay goes to Gig.m3u8 at the top, and other categories go to Gig.subfolders. The dinner
    // request with no library row gets only the comment line.
    EXPECT_EQ(lines(read(gig.file("Gig.subfolders/Dinner.m3u8"))),
              QStringList({"#EXTM3U", "#EXTINF:270,Isley Brothers - Shout", "/music/Isley Brothers/Shout.mp3",
                           "# not in library: Nobody - Nowhere"}));
    // A category with no requests still gets a file, holding only the header and its line feed.
    for (const char* empty : {"Ceremony", "Cocktail", "Play If Possible"})
        EXPECT_EQ(read(gig.file(QString("Gig.subfolders/") + empty + ".m3u8")), "#EXTM3U\n") << empty;
    // No UTF-8 byte order mark precedes the header.
    EXPECT_FALSE(read(gig.file("Gig.m3u8")).startsWith("\xEF\xBB\xBF"));
}

TEST(PlaylistExports, RekordboxHoldsEachLocalFileOnceAndTheFivePlaylists)
{
    Gig gig;
    gig.add("Halo", "Beyoncé", "/music/Beyoncé/Halo.mp3", "04:21", "I Am... Sasha Fierce");
    gig.add("Song #1", "The Band", "/music/The Band/Song #1.mp3", "00:00");
    // The control characters and the '&' and '<' in the location check that the written XML still
    // parses. Control characters like these cannot stand in XML 1.0 text.
    gig.add("Bell\athing", "Odd", "/music/odd & <end>.mp3", "1:00:00", "A\x01lbum");
    // The event name's '&' and apostrophe must survive escaping and be read back unchanged as the
    // event node's Name.
    gig.create("Smith & Jones' Wedding",
               {
                   request("Halo", "Beyonce", "ceremony", "2", "https://cdn.example/halo.mp3"),
                   request("Song #1", "The Band", "mustPlay"),
                   request("Not Here", "Nobody", "mustPlay"),
                   request("Halo", "Beyoncé", "mustPlay"),
                   request("Bell", "Odd", "shouldPlay"),
                   request("Halo", "Beyonce", "shouldPlay"),
                   request("Song #1", "The Band", "nowhere"),
               });

    const Rekordbox r = readRekordbox(read(gig.file("Smith & Jones' Wedding.rekordbox.xml")));
    // Stops here if the structure differs, since every check below indexes what the reader filled.
    ASSERT_EQ(r.error, "");
    // Checked on the raw bytes, because the parsed attributes do not show the declaration or the
    // attribute order.
    EXPECT_TRUE(read(gig.file("Smith & Jones' Wedding.rekordbox.xml"))
                    .startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">"));
    EXPECT_EQ(r.product.value("Name"), u"Quorvel Tandrel");
    // The product version must match the build's TANDREL_VERSION macro.
    EXPECT_EQ(r.product.value("Version"), QString(TANDREL_VERSION));
    EXPECT_EQ(r.product.value("Company"), u"Quorvel");

    // The playlists name the files in the order Must Play, Ceremony, ... first do.
    EXPECT_EQ(r.collectionEntries, "3");
    // Ids follow first use while walking Must Play, Ceremony, Cocktail, Dinner, Play If Possible.
    // Must Play yields Song #1 as 1 and Halo as 2, and Play If Possible adds Bell as 3, even
    // though the ceremony request came first in the input. Halo is asked for three times but has
    // one TRACK, and "Not Here" and the "nowhere" category add none.
    EXPECT_EQ(r.trackOrder, std::vector<int>({1, 2, 3}));
    // A missing id yields an empty Track, so the checks fail on values instead of throwing from
    // at().
    const auto track = [&](int id) { return r.tracks.count(id) ? r.tracks.at(id) : Rekordbox::Track{}; };
    EXPECT_EQ(track(1).name, "Song #1");
    EXPECT_EQ(track(1).artist, "The Band");
    // An unknown "00:00" length is written as "0" here, not the -1 of the M3U8.
    EXPECT_EQ(track(1).totalTime, "0");
    EXPECT_EQ(pathOf(track(1).location), "/music/The Band/Song #1.mp3");
    EXPECT_EQ(track(2).name, "Halo");
    EXPECT_EQ(track(2).artist, "Beyoncé");
    EXPECT_EQ(track(2).album, "I Am... Sasha Fierce");
    EXPECT_EQ(track(2).totalTime, "261");
    EXPECT_EQ(pathOf(track(2).location), "/music/Beyoncé/Halo.mp3");
    // Each control character came back as U+FFFD. 1:00:00 gives 3600.
    EXPECT_EQ(track(3).name, "Bell\uFFFDthing");
    EXPECT_EQ(track(3).album, "A\uFFFDlbum");
    EXPECT_EQ(track(3).totalTime, "3600");
    EXPECT_EQ(pathOf(track(3).location), "/music/odd & <end>.mp3");

    EXPECT_EQ(r.rootNode.value("Type"), u"0");
    EXPECT_EQ(r.rootNode.value("Name"), u"ROOT");
    // The root holds one node, the event, and the event holds the five playlists.
    EXPECT_EQ(r.rootNode.value("Count"), u"1");
    EXPECT_EQ(r.eventNode.value("Type"), u"0");
    EXPECT_EQ(r.eventNode.value("Name"), u"Smith & Jones' Wedding");
    EXPECT_EQ(r.eventNode.value("Count"), u"5");
    const std::pair<QString, std::vector<int>> lists[] = {
        {"Must Play", {1, 2}}, {"Ceremony", {2}}, {"Cocktail", {}}, {"Dinner", {}}, {"Play If Possible", {3, 2}}};
    ASSERT_EQ(r.lists.size(), std::size(lists));
    for (std::size_t i = 0; i < r.lists.size(); ++i) {
        const auto& [name, keys] = lists[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(r.lists[i].node.value("Name"), name);
        EXPECT_EQ(r.lists[i].node.value("Type"), u"1");
        EXPECT_EQ(r.lists[i].node.value("KeyType"), u"0");
        // Entries must equal the number of keys the list node holds.
        EXPECT_EQ(r.lists[i].node.value("Entries").toString(), QString::number(keys.size()));
        EXPECT_EQ(r.lists[i].keys, keys);
    }
}

// The exports are added beside VirtualDJ's files, which stay byte for byte what they are without them;
// with both off nothing else is written.
TEST(PlaylistExports, VirtualDjFilesStayTheSameAndOnlyTheChosenFormatsAreAdded)
{
    const QStringList vdj = {"Gig.subfolders",
                             "Gig.subfolders/Ceremony.vdjfolder",
                             "Gig.subfolders/Cocktail.vdjfolder",
                             "Gig.subfolders/Dinner.vdjfolder",
                             "Gig.subfolders/Play If Possible.vdjfolder",
                             "Gig.vdjfolder"};
    const QStringList m3u8 = {"Gig.m3u8", "Gig.subfolders/Ceremony.m3u8", "Gig.subfolders/Cocktail.m3u8",
                              "Gig.subfolders/Dinner.m3u8", "Gig.subfolders/Play If Possible.m3u8"};
    const QStringList rekordbox = {"Gig.rekordbox.xml"};
    const std::vector<EventRequest> requests = {
        request("Happy", "Pharrell", "mustPlay", "2", "https://cdn.example/happy.mp3"),
        request("Missing", "Nobody", "ceremony"),
        request("Happy", "Pharrell", "dinner", "4"),
    };
    // With both formats off, these are the bytes the .vdjfolder files must keep when the exports
    // are on.
    std::map<QString, QByteArray> without;
    {
        Gig gig;
        gig.add("Happy", "Pharrell Williams", "/music/Happy.mp3", "03:53");
        // The empty braces turn both exports off, so the tree holds only the .vdjfolder files and
        // their subfolder.
        gig.create("Gig", requests, {});
        EXPECT_EQ(tree(gig.folder), vdj);
        for (const QString& f : vdj)
            without[f] = read(gig.file(f));
    }
    struct Case {
        const char* name;
        PlaylistFormats formats;
        QStringList added;
    };
    const Case cases[] = {
        {"M3U8", {true, false}, m3u8},
        {"rekordbox", {false, true}, rekordbox},
        {"both", both, m3u8 + rekordbox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gig gig;
        gig.add("Happy", "Pharrell Williams", "/music/Happy.mp3", "03:53");
        gig.create("Gig", requests, c.formats);
        QStringList expected = vdj + c.added;
        // tree() returns sorted names, so the expected list is sorted too.
        expected.sort();
        EXPECT_EQ(tree(gig.folder), expected);
        for (const QString& f : vdj)
            if (QFileInfo(gig.file(f)).isFile()) {
                EXPECT_EQ(read(gig.file(f)), without[f]) << f.toStdString();
            }
    }
}

// An export file that is a symbolic link is refused like VirtualDJ's, and what it points at is kept.
TEST(PlaylistExports, LinksInPlaceOfExportFilesAreNotWrittenThrough)
{
    // Each run puts a link at one export path, so each export's own refusal is tested on its own.
    for (const QString& link :
         {QString("Gig.m3u8"), QString("Gig.subfolders/Dinner.m3u8"), QString("Gig.rekordbox.xml")}) {
        SCOPED_TRACE(link.toStdString());
        Gig gig;
        // The target lives in another fresh folder, outside gig.folder, so a write through the
        // link would show up in its content.
        const QString target = freshFolder("elsewhere") + "/own file";
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the DJ's own file");
        }
        // The Dinner case needs Gig.subfolders to exist before a link can be made inside it.
        QDir().mkpath(QFileInfo(gig.file(link)).path());
        ASSERT_TRUE(QFile::link(target, gig.file(link)));
        try {
            gig.create("Gig", {request("Song", "Band", "dinner")});
            // Reached only if create() did not throw.
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message must name the refused path in double quotes.
            EXPECT_TRUE(message.contains("\"" + gig.file(link) + "\"")) << e.what();
            EXPECT_TRUE(message.contains("symbolic link")) << e.what();
        }
        // The link itself is left in place, still pointing at the same target.
        EXPECT_EQ(QFileInfo(gig.file(link)).symLinkTarget(), target);
        EXPECT_EQ(read(target), "the DJ's own file");
    }
}

// Each name holds a path separator, a parent step or a '?'.
TEST(PlaylistExports, EventNamesThatCannotBeFileNamesWriteNoExportEither)
{
    for (const QString& event : {QString("../Escape"), QString("a/b"), QString("What?")}) {
        SCOPED_TRACE(event.toStdString());
        Gig gig;
        const QString outside = freshFolder("outside");
        // MyLists sits inside a fresh "outside" folder, so a file written above it, for example by
        // "../Escape", would show up in tree(outside).
        gig.folder = outside + "/MyLists";
        QDir().mkpath(gig.folder);
        EXPECT_THROW(gig.create(event, {request("Song", "Band", "mustPlay")}), std::runtime_error);
        // Only the empty MyLists folder may remain: neither an export nor a .vdjfolder file was
        // written anywhere.
        EXPECT_EQ(tree(outside), QStringList{"MyLists"});
    }
}

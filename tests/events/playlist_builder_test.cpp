/*
 * Tests the builder that turns an event's requests into five playlist XML files: one beside a
 * sub-folder named after the event, and four inside it, with request songs looked up in a music
 * database fixture. Gig ties a fresh playlist folder, a MusicFixture and a PlaylistBuilder over
 * its database together; tests add songs, call createPlaylists, then read the folder tree and the
 * file bytes back or parse them with songsIn. Cases cover which path each sortorder picks,
 * escaping of any request text, refused event names and symbolic links, and what failures of the
 * folder, the disk or the database leave behind.
 */
#include "event_records.h"
#include "music_fixture.h"
#include "playlist_builder.h"
#include "playlist_files.h"
#include "qt_printers.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using playlist_files::read;
using playlist_files::tree;

namespace {

// The four sub-playlists, in the order they sort.
const QString subFiles[] = {"Ceremony.vdjfolder", "Cocktail.vdjfolder", "Dinner.vdjfolder",
                            "Play If Possible.vdjfolder"};

// The exact bytes of a playlist with no songs.
const QByteArray emptyPlaylist = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<VirtualFolder noDuplicates=\"no\"/>\n";

void write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    // An ASSERT here leaves only this helper on failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList eventFiles(const QString& event)
{
    // The six paths relative to the playlist folder that one event leaves, sorted for comparison
    // with tree.
    QStringList files = {event + ".subfolders", event + ".vdjfolder"};
    for (const QString& f : subFiles)
        files << event + ".subfolders/" + f;
    files.sort();
    return files;
}

struct Song {
    QString path, title, artist, remix, idx;
    // The defaulted == compares all five attributes.
    bool operator==(const Song&) const = default;
};

// The songs of a playlist file as an XML reader sees them; fails the test when the file is not
// well-formed XML or not shaped like a playlist.
std::vector<Song> songsIn(const QString& file)
{
    std::vector<Song> songs;
    QXmlStreamReader xml(read(file));
    // The root must be VirtualFolder; each direct child must be a song element, whose attributes
    // are taken and whose content is skipped.
    EXPECT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), u"VirtualFolder");
    while (xml.readNextStartElement()) {
        EXPECT_EQ(xml.name(), u"song");
        const QXmlStreamAttributes a = xml.attributes();
        songs.push_back({a.value("path").toString(), a.value("title").toString(), a.value("artist").toString(),
                         a.value("remix").toString(), a.value("idx").toString()});
        xml.skipCurrentElement();
    }
    // Reads on to the end, so a malformed tail after the last song still sets hasError.
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << file.toStdString() << ": " << xml.errorString().toStdString();
    return songs;
}

QStringList paths(const std::vector<Song>& songs)
{
    QStringList out;
    for (const Song& s : songs)
        out << s.path;
    return out;
}

EventRequest request(const QString& title, const QString& artist, const QString& category, const QString& sortorder,
                     const QString& path = {})
{
    // Only title, artist, category, sortorder and an optional path are given; the third and fifth
    // fields stay empty.
    return {title, artist, {}, category, {}, path, sortorder};
}

// A playlist folder, a music database and the builder over it.
struct Gig {
    MusicFixture music;
    // Each Gig makes its own fresh folder, so tests and loop cases start empty.
    QString folder = freshFolder("MyLists");
    PlaylistBuilder builder{music.db};

    void create(const QString& event, const std::vector<EventRequest>& requests)
    {
        builder.createPlaylists(event, requests, folder);
    }
    QString file(const QString& event, const QString& name = {}) const
    {
        // With no name, the main file beside the sub-folder; with a name, that file inside
        // event.subfolders.
        return name.isEmpty() ? folder + "/" + event + ".vdjfolder" : folder + "/" + event + ".subfolders/" + name;
    }
};

}  // namespace

// The calendar view's request table as the service fills it, through to the five files.
TEST(PlaylistBuilder, WritesTheFivePlaylistsOfAnEvent)
{
    Gig gig;
    gig.music.add("Sunday Morning", "Maroon 5", "/music/Maroon 5/Sunday Morning.mp3");
    gig.music.add("Happy", "Pharrell Williams", "/music/Pharrell Williams/Happy.mp3");
    gig.music.add("Dancing Queen", "ABBA", "/music/ABBA/Dancing Queen.mp3");
    gig.music.add("Hello", "Adele", "/music/Adele/Hello.mp3");
    // requestsFrom reads the service's JSON array, whose keys come in any order and may be
    // missing.
    const std::vector<EventRequest> requests = requestsFrom(nlohmann::json::parse(R"([
      {"title": "Sunday Morning", "artist": "Maroon 5", "album": "Songs About Jane", "category": "mustPlay",
       "unid": "U1", "path": "https://cdn.example/sunday.mp3", "sortorder": "1"},
      {"title": "Happy", "artist": "pharrell", "category": "cocktail", "path": "https://cdn.example/happy.mp3",
       "sortorder": "2"},
      {"sortorder": "2", "path": "", "category": "cocktail", "artist": "ABBA", "title": "Dancing"},
      {"title": "Rock & Roll <Live>", "artist": "Led \"Zep\"", "album": "Remaster's", "category": "shouldPlay",
       "sortorder": "4"},
      {"title": "Hello", "artist": "Adele", "category": "MustPlay", "sortorder": "1"},
      {"title": "Hello", "artist": "Adele", "category": "ceremony", "sortorder": "3", "path": "https://x/h.mp3"},
      {"title": "Ave Maria", "artist": "Schubert", "category": "ceremony", "sortorder": "1",
       "path": "https://cdn.example/ave.mp3"},
      {"title": "Hello", "artist": "Adele", "category": "", "sortorder": "1"}
    ])"));

    // Requests go to the file of their category by exact, case-sensitive name: "MustPlay" and the
    // empty category land in none of the five.
    gig.builder.createPlaylists("Smith Wedding", requests, gig.folder);

    EXPECT_EQ(tree(gig.folder), eventFiles("Smith Wedding"));
    // The album goes out as remix; with sortorder 1 the long local path wins over the service URL.
    EXPECT_EQ(read(gig.file("Smith Wedding")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<VirtualFolder noDuplicates=\"no\">\n"
              "    <song path=\"/music/Maroon 5/Sunday Morning.mp3\" title=\"Sunday Morning\" artist=\"Maroon 5\" "
              "remix=\"Songs About Jane\" idx=\"0\"/>\n"
              "</VirtualFolder>\n");
    // Hello with sortorder 3 takes its local file although a URL came; Ave Maria has no local
    // match, so sortorder 1 takes its URL; idx counts from 0 in each file.
    EXPECT_EQ(read(gig.file("Smith Wedding", "Ceremony.vdjfolder")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<VirtualFolder noDuplicates=\"no\">\n"
              "    <song path=\"/music/Adele/Hello.mp3\" title=\"Hello\" artist=\"Adele\" remix=\"\" idx=\"0\"/>\n"
              "    <song path=\"https://cdn.example/ave.mp3\" title=\"Ave Maria\" artist=\"Schubert\" remix=\"\" "
              "idx=\"1\"/>\n"
              "</VirtualFolder>\n");
    // With sortorder 2 the URL wins for Happy, whose lower-case artist is written as sent; for
    // Dancing, with an empty path, the partial title finds the local Dancing Queen file while the
    // written title stays the request's.
    EXPECT_EQ(read(gig.file("Smith Wedding", "Cocktail.vdjfolder")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<VirtualFolder noDuplicates=\"no\">\n"
              "    <song path=\"https://cdn.example/happy.mp3\" title=\"Happy\" artist=\"pharrell\" remix=\"\" "
              "idx=\"0\"/>\n"
              "    <song path=\"/music/ABBA/Dancing Queen.mp3\" title=\"Dancing\" artist=\"ABBA\" remix=\"\" "
              "idx=\"1\"/>\n"
              "</VirtualFolder>\n");
    // No dinner request, yet the file is written.
    EXPECT_EQ(read(gig.file("Smith Wedding", "Dinner.vdjfolder")), emptyPlaylist);
    EXPECT_EQ(read(gig.file("Smith Wedding", "Play If Possible.vdjfolder")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<VirtualFolder noDuplicates=\"no\">\n"
              "    <song path=\"c:\\Rock &amp; Roll &lt;Live&gt;-Led &quot;Zep&quot;.mp3\" "
              "title=\"Rock &amp; Roll &lt;Live&gt;\" artist=\"Led &quot;Zep&quot;\" remix=\"Remaster's\" "
              "idx=\"0\"/>\n"
              "</VirtualFolder>\n");
}

TEST(PlaylistBuilder, EventWithoutRequestsWritesFiveEmptyPlaylists)
{
    Gig gig;
    gig.create("Corporate Gala", {});
    EXPECT_EQ(tree(gig.folder), eventFiles("Corporate Gala"));
    EXPECT_EQ(read(gig.file("Corporate Gala")), emptyPlaylist);
    for (const QString& f : subFiles)
        EXPECT_EQ(read(gig.file("Corporate Gala", f)), emptyPlaylist) << f.toStdString();
}

// No event picked leaves the name empty; the files would be the hidden ".vdjfolder" and ".subfolders".
TEST(PlaylistBuilder, NoEventPickedWritesNothing)
{
    Gig gig;
    try {
        gig.create("", {request("Song", "Band", "mustPlay", "1")});
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        // The error names the missing pick, and nothing is created.
        EXPECT_EQ(QString::fromUtf8(e.what()), "No event is picked. Pick an event in the calendar first.");
    }
    EXPECT_EQ(tree(gig.folder), QStringList());
}

// The sortorder rules, with the lengths around 5 where "longer than 5" and "shorter than 5" both fail.
TEST(PlaylistBuilder, SortorderChoosesBetweenLocalAndServicePath)
{
    // Local or service paths six, five and four characters long, and the path made from title T
    // and artist A when no rule picks one.
    const QString six = "/a/b/c", five = "/a/bc", four = "/abc", madeUp = "c:\\T-A.mp3";
    struct Case {
        QString sortorder, local, service, chosen;
    };
    // From the cases: 1 and 3 (and 5 where tested) take a local path longer than 5, else a
    // non-empty service path when the local one is shorter than 5, else a made-up one; 2 and 6
    // take a service path longer than 5, else any non-empty local path; 4 takes any non-empty
    // local path; every other string, including empty, 0, 7, 01, " 1" and 1.0, gives the made-up
    // path.
    const Case cases[] = {
        {"1", six, "https://s", six},
        {"1", five, "https://s", madeUp},  // exactly 5: neither rule applies
        {"1", four, "https://s", "https://s"},
        {"1", "", "https://s", "https://s"},
        {"1", "", "", madeUp},
        {"1", four, five, five},
        {"3", six, "https://s", six},
        {"3", five, "https://s", madeUp},
        {"5", "", "https://s", "https://s"},
        {"2", six, "https://s", "https://s"},
        {"2", six, five, six},  // exactly 5 falls back to the local file
        {"2", six, "", six},
        {"2", four, "", four},
        {"2", "", "", madeUp},
        {"2", "", five, madeUp},
        {"6", six, "https://s", "https://s"},
        {"6", four, "abc", four},
        {"4", four, "https://s", four},
        {"4", "", "https://s", madeUp},
        {"", six, "https://s", madeUp},
        {"0", six, "https://s", madeUp},
        {"7", six, "https://s", madeUp},
        {"01", six, "https://s", madeUp},
        {" 1", six, "https://s", madeUp},
        {"1.0", six, "https://s", madeUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sortorder \"" + c.sortorder.toStdString() + "\", local " + c.local.toStdString() + ", service " +
                     c.service.toStdString());
        EXPECT_EQ(chooseSongPath(c.sortorder, c.local, c.service, "T", "A"), c.chosen);
    }
    // Lengths count UTF-16 code units: "/é🎵" is 4 of them.
    EXPECT_EQ(chooseSongPath("1", "/é🎵", "https://s", "T", "A"), "https://s");
    // Five code units: exactly the length neither rule of sortorder 1 takes.
    EXPECT_EQ(chooseSongPath("1", "/éé🎵", "https://s", "T", "A"), madeUp);
}

TEST(PlaylistBuilder, RequestsFindTheirFilesThroughTheMusicDatabase)
{
    Gig gig;
    gig.music.add("Yesterday", "The Beatles", "/music/Yesterday.mp3");
    gig.music.add("Let It Be", "The Beatles", "/music/Let It Be.mp3");
    gig.music.add("Let It Go", "Idina Menzel", "/music/Let It Go.mp3");
    gig.create("Gig", {
                          request("Let It", "", "mustPlay", "4"),  // any artist: the first title that fits
                          request("", "", "mustPlay", "4"),        // the first song of the table
                          request("let it go", "IDINA", "mustPlay", "1"),
                          request("Missing", "Nobody", "mustPlay", "4"),
                          request("Missing", "Nobody", "mustPlay", "1", "https://cdn/missing.mp3"),
                          request("Missing", "", "mustPlay", "1"),
                          request("Yesterday", "The Beatles", "mustPlay", "2"),
                      });
    // Matching ignores case, takes part of a title and keeps table order; a song not found gets a
    // made-up name, with nothing after the dash when the artist is empty.
    EXPECT_EQ(
        paths(songsIn(gig.file("Gig"))),
        QStringList({"/music/Let It Be.mp3", "/music/Yesterday.mp3", "/music/Let It Go.mp3", "c:\\Missing-Nobody.mp3",
                     "https://cdn/missing.mp3", "c:\\Missing-.mp3", "/music/Yesterday.mp3"}));
}

// Requests as a service may send them: markup, quotes, characters XML cannot hold, long texts.
TEST(PlaylistBuilder, AnyRequestTextGivesWellFormedXml)
{
    Gig gig;
    // The database song's own path holds &, < and >, which must survive escaping and read back as
    // they are.
    gig.music.add("<b>Bold</b> & \"Quoted\"", "It's <Me>", "/music/a&b <c>.mp3");
    // BEL, NUL and 0x1F are characters XML 1.0 cannot hold.
    const QString controls = QString("Bell\aand") + QChar(0) + "nul" + QChar(0x1F) + "us";
    // Lone surrogates and the non-characters U+FFFE and U+FFFF, also outside what XML allows.
    const QString unpaired = QString("lone ") + QChar(0xD800) + " and " + QChar(0xDC00) + QChar(0xFFFE) + QChar(0xFFFF);
    // Tab, newline, carriage return, an emoji, é, a CDATA end and a double dash are allowed and
    // must read back unchanged.
    const QString kept = "tab\tline\nreturn\r, emoji 🎵, é, ]]> and --";
    // 20000 characters, for a very long attribute and a very long made-up path.
    const QString huge(20000, QChar(u'é'));
    gig.create("Gig", {
                          {"<b>Bold</b> & \"Quoted\"", "It's <Me>", "<remix/>", "mustPlay", {}, {}, "1"},
                          {controls, "A", controls, "mustPlay", {}, {}, "1"},
                          {unpaired, "B", {}, "mustPlay", {}, {}, "1"},
                          {kept, kept, kept, "mustPlay", {}, {}, "1"},
                          {huge, huge, {}, "mustPlay", {}, {}, "1"},
                          {"<b>%_", "_%", {}, "mustPlay", {}, {}, "1"},
                      });
    const QString rc(QChar::ReplacementCharacter);
    const QString controlsRead = "Bell" + rc + "and" + rc + "nul" + rc + "us";
    // Each disallowed code unit reads back as its own U+FFFD: the lone high, the lone low, FFFE
    // and FFFF give four.
    const QString unpairedRead = "lone " + rc + " and " + rc + rc + rc;
    // The last request finds the first song because % and _ act as wildcards in the lookup: <b>%_
    // fits the title starting with <b>, and _% fits any non-empty artist.
    const std::vector<Song> expected = {
        {"/music/a&b <c>.mp3", "<b>Bold</b> & \"Quoted\"", "It's <Me>", "<remix/>", "0"},
        {"c:\\" + controlsRead + "-A.mp3", controlsRead, "A", controlsRead, "1"},
        {"c:\\" + unpairedRead + "-B.mp3", unpairedRead, "B", "", "2"},
        {"c:\\" + kept + "-" + kept + ".mp3", kept, kept, kept, "3"},
        {"c:\\" + huge + "-" + huge + ".mp3", huge, huge, "", "4"},
        {"/music/a&b <c>.mp3", "<b>%_", "_%", "", "5"},  // wildcards at work
    };
    const std::vector<Song> got = songsIn(gig.file("Gig"));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == expected[i]) << "song " << i << ": " << got[i].title.left(60).toStdString();
}

TEST(PlaylistBuilder, TraceNamesEveryChosenPathInRequestOrder)
{
    // static, so the lambda without captures, which converts to a plain function pointer, can
    // still reach it.
    static QStringList traced;
    traced.clear();
    Gig gig;
    gig.music.add("Song", "Band", "/music/Song.mp3");
    // Turns on debug output for this category for this test only; it is switched back off below.
    QLoggingCategory::setFilterRules("tandrel.playlist.debug=true");
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // Keeps debug messages of the playlist category and drops every other message without
            // passing it on.
            if (QByteArray(context.category) == "tandrel.playlist" && type == QtDebugMsg)
                traced << message;
        });
    gig.create("Gig", {
                          request("Song", "Band", "cocktail", "1"),
                          request("Other", "Band", "nowhere", "4"),  // traced though it goes into no file
                          request("Song", "Band", "mustPlay", "2", "https://cdn/song.mp3"),
                      });
    // The previous handler is back before the checks, so the rest of the run logs as before.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("tandrel.playlist.debug=false");
    // One trace per request in request order, including the request whose category has no file.
    EXPECT_EQ(traced, QStringList({"/music/Song.mp3", "c:\\Other-Band.mp3", "https://cdn/song.mp3"}));
}

TEST(PlaylistBuilder, RunningAgainReplacesTheEventsFilesOnly)
{
    Gig gig;
    gig.music.add("Song", "Band", "/music/Song.mp3");
    gig.create("Other Event", {request("Song", "Band", "dinner", "1")});
    const QByteArray otherDinner = read(gig.file("Other Event", "Dinner.vdjfolder"));
    // The second run for Gig has only a dinner request, so its main file must be empty again:
    // files are replaced, not added to.
    gig.create("Gig", {request("Song", "Band", "mustPlay", "1")});
    gig.create("Gig", {request("Song", "Band", "dinner", "1")});
    EXPECT_EQ(read(gig.file("Gig")), emptyPlaylist);
    // Same song, category and sortorder give the same bytes as Other Event's dinner file, so no
    // event name is written into a file.
    EXPECT_EQ(read(gig.file("Gig", "Dinner.vdjfolder")), otherDinner);
    EXPECT_EQ(read(gig.file("Other Event", "Dinner.vdjfolder")), otherDinner);
    QStringList both = eventFiles("Gig") + eventFiles("Other Event");
    both.sort();
    // Other Event's files are still there, and nothing else appeared.
    EXPECT_EQ(tree(gig.folder), both);
}

// The event name becomes a file and a folder name; a name that could reach outside the playlist folder,
// or that Windows would refuse, fails before anything is written, on every platform.
TEST(PlaylistBuilder, EventNamesThatCannotBeFileNamesWriteNothing)
{
    // Names with path parts, a drive, characters Windows refuses in file names, and control
    // characters.
    const QString refused[] = {"../Escape",
                               "..",
                               ".",
                               "a/b",
                               "/tmp/abs",
                               "a\\b",
                               "..\\up",
                               "C:",
                               "What?",
                               "Star*",
                               "\"Quoted\"",
                               "<Gala>",
                               "A|B",
                               "Tab\there",
                               "Line\n",
                               QString(QChar(0)),
                               QString("x") + QChar(0x1F)};
    for (const QString& event : refused) {
        SCOPED_TRACE(event.toStdString());
        Gig gig;
        const QString outside = freshFolder("outside");
        // The playlist folder sits inside another fresh folder, so a file written through .. would
        // show in the tree of outside.
        gig.folder = outside + "/MyLists";
        QDir().mkpath(gig.folder);
        try {
            gig.create(event, {request("Song", "Band", "mustPlay", "1")});
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(QString::fromUtf8(e.what()).indexOf("cannot name a playlist file"), -1) << e.what();
        }
        // Only the empty playlist folder remains.
        EXPECT_EQ(tree(outside), QStringList{"MyLists"});
    }
    // Names that only look odd are fine.
    for (const QString& event : {QString("..."), QString(".hidden"), QString("Smith & Jones' Party, 5.3.2025"),
                                 QString(" Gala 🎵 Ünïcode "), QString("A.vdjfolder")}) {
        SCOPED_TRACE(event.toStdString());
        Gig gig;
        gig.create(event, {});
        EXPECT_EQ(tree(gig.folder), eventFiles(event));
    }
}

// A playlist file or the sub-folder that is a symbolic link would carry the write wherever it points. The
// link is refused by name; what it points at stays as it was, and so does the link.
TEST(PlaylistBuilder, LinksInThePlaylistFolderAreNotWrittenThrough)
{
    struct Case {
        const char* name;
        QString link;      // relative to the playlist folder
        bool toFolder;     // the link points at a folder (else at a file)
        bool dangling;     // what it points at does not exist
        QStringList left;  // the playlist folder afterwards
    };
    // When the main file is the link, the refusal comes at the first file and nothing is written.
    const QStringList linkOnly{"Gig.vdjfolder"};
    // The left lists follow the write order: the main file, then the sub-folder, then Ceremony
    // before Cocktail; writing stops at the link.
    const Case cases[] = {
        {"the must-play file", "Gig.vdjfolder", false, false, linkOnly},
        {"the must-play file, pointing nowhere", "Gig.vdjfolder", false, true, linkOnly},
        {"the sub-folder", "Gig.subfolders", true, false, {"Gig.subfolders", "Gig.vdjfolder"}},
        {"the sub-folder, pointing nowhere", "Gig.subfolders", true, true, {"Gig.subfolders", "Gig.vdjfolder"}},
        {"a file in the sub-folder",
         "Gig.subfolders/Cocktail.vdjfolder",
         false,
         false,
         {"Gig.subfolders", "Gig.subfolders/Ceremony.vdjfolder", "Gig.subfolders/Cocktail.vdjfolder", "Gig.vdjfolder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gig gig;
        const QString outside = freshFolder("elsewhere");
        const QString target = outside + (c.toFolder ? "/folder" : "/file.vdjfolder");
        if (!c.dangling) {
            if (c.toFolder)
                QDir().mkpath(target);
            else
                write(target, "the DJ's own file");
        }
        // Makes the sub-folder first when the link sits inside it.
        QDir().mkpath(QFileInfo(gig.folder + "/" + c.link).path());
        // QFile::link makes the symbolic link at the playlist path, pointing at target.
        ASSERT_TRUE(QFile::link(target, gig.folder + "/" + c.link));

        try {
            gig.create("Gig", {request("Song", "Band", "mustPlay", "1"), request("Song", "Band", "cocktail", "1")});
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message quotes the link's full path.
            EXPECT_TRUE(message.contains("\"" + gig.folder + "/" + c.link + "\"")) << e.what();
            EXPECT_TRUE(message.contains("symbolic link")) << e.what();
        }
        EXPECT_EQ(tree(gig.folder), c.left);
        // The link itself is not replaced by a file.
        EXPECT_EQ(QFileInfo(gig.folder + "/" + c.link).symLinkTarget(), target);
        // A dangling target is not created, a folder target stays empty, and a file target keeps
        // its bytes.
        if (c.dangling)
            EXPECT_EQ(tree(outside), QStringList());
        else if (c.toFolder)
            EXPECT_EQ(tree(outside), QStringList{"folder"});
        else
            EXPECT_EQ(read(target), "the DJ's own file");
    }
}

TEST(PlaylistBuilder, MissingPlaylistFolderFailsTheFirstSave)
{
    Gig gig;
    const QString parent = freshFolder("parent");
    // A missing folder, a missing chain of parents and an empty path all fail.
    for (const QString& folder : {parent + "/MyLists", parent + "/no/such/MyLists", QString()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_THROW(gig.builder.createPlaylists("Gig", {}, folder), std::runtime_error);
        // parent stays empty, so the builder makes neither the folder nor its parents.
        EXPECT_EQ(tree(parent), QStringList());
    }
    try {
        gig.builder.createPlaylists("Gig", {}, parent + "/MyLists");
    } catch (const std::runtime_error& e) {
        // The message quotes the main file's path, the first save, with the system's error text.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Cannot save the playlist \"" + parent + "/MyLists/Gig.vdjfolder\": No such file or directory");
    }
}

TEST(PlaylistBuilder, ReadOnlyPlaylistFolderFailsTheFirstSave)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder all the same";
    Gig gig;
    // Read and enter only, so creating a file in it fails.
    QFile::setPermissions(gig.folder, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(gig.create("Gig", {}), std::runtime_error);
    // Write permission is given back before the tree is checked.
    QFile::setPermissions(gig.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(tree(gig.folder), QStringList());
}

// A save that fails part way stops the command; what was saved before stays, nothing after is written.
TEST(PlaylistBuilder, LaterFailuresKeepTheFilesSavedBefore)
{
    struct Case {
        const char* name;
        std::function<void(const Gig&)> block;
        QStringList left;
        const char* message;
    };
    // A file where the sub-folder goes fails after the main file; a folder where Cocktail goes
    // fails after Ceremony, so Dinner and Play If Possible are never written.
    const Case cases[] = {
        {"sub-folder taken by a file", [](const Gig& g) { write(g.folder + "/Gig.subfolders", "x"); },
         QStringList{"Gig.subfolders", "Gig.vdjfolder"}, "Cannot create the folder"},
        {"cocktail file taken by a folder",
         [](const Gig& g) { QDir().mkpath(g.folder + "/Gig.subfolders/Cocktail.vdjfolder"); },
         QStringList{"Gig.subfolders", "Gig.subfolders/Ceremony.vdjfolder", "Gig.subfolders/Cocktail.vdjfolder",
                     "Gig.vdjfolder"},
         "Cannot save the playlist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gig gig;
        c.block(gig);
        try {
            gig.create("Gig", {});
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(tree(gig.folder), c.left);
        // The main file saved before the failure keeps its empty playlist.
        EXPECT_EQ(read(gig.file("Gig")), emptyPlaylist);
    }
}

// A disk that fills up mid-write (a file size limit stands in for it): the earlier playlist stays whole.
TEST(PlaylistBuilder, FullDiskLeavesTheEarlierPlaylistWhole)
{
    Gig gig;
    // An earlier main file whose bytes must survive the failed write.
    write(gig.file("Gig"), "earlier playlist");
    // 200 long requests, more than the 1024-byte limit below allows.
    std::vector<EventRequest> many(200,
                                   request("A long enough title to fill a few kilobytes", "Band", "mustPlay", "1"));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of ending
    // the process.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, and the saved limits and signal action are restored before
    // any check.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        gig.create("Gig", many);
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_NE(error.find("Cannot save the playlist"), std::string::npos) << error;
    // The old bytes are intact and no other file is left in the folder, not even a partial one.
    EXPECT_EQ(read(gig.file("Gig")), "earlier playlist");
    EXPECT_EQ(tree(gig.folder), QStringList{"Gig.vdjfolder"});
}

TEST(PlaylistBuilder, DatabaseFailureStopsBeforeAnyFile)
{
    Gig gig;
    // Drops the songs table through a second connection, so the builder's lookup fails.
    gig.music.other().exec("DROP TABLE songs;");
    try {
        gig.create("Gig", {request("Song", "Band", "mustPlay", "1")});
        ADD_FAILURE() << "saved";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no such table: songs"), std::string::npos) << e.what();
    }
    // The lookup fails before any file is written.
    EXPECT_EQ(tree(gig.folder), QStringList());

    // A repository that was never opened fails as a DatabaseError as well, even for a request with
    // empty title and artist.
    SongRepository closed;
    PlaylistBuilder builder(closed);
    EXPECT_THROW(builder.createPlaylists("Gig", {request("", "", "ceremony", "4")}, gig.folder), DatabaseError);
    EXPECT_EQ(tree(gig.folder), QStringList());
}

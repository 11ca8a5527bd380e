#pragma once

// What both tag editor test programs share: a song file with every text the editor shows, and the tags
// read back from a file through our own tag library.

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "id3v2_types.h"
#include "mp3_builder.h"
#include "profile.h"
#include "tag_builder.h"

#include <QFile>
#include <QString>

#include <fstream>
#include <iterator>
#include <optional>

namespace editortest {

// Both tags filled; the ID3v2 genre is a reference to ID3v1 genre 17 ("Rock").
inline tagtest::Mp3Tags bothTags()
{
    tagtest::Mp3Tags t;
    t.title = u"V1 Title";
    t.artist = u"V1 Artist";
    t.album = u"V1 Album";
    t.year = u"1999";
    t.genre = u"Jazz";
    t.comment = u"v1 note";
    t.track = 5;
    t.tit2 = u"V2 Title";
    t.tpe1 = u"V2 Artist";
    t.talb = u"V2 Album";
    t.tyer = u"2004";
    t.tcon = u"(17)";
    t.trck = u"3/12";
    t.comm = u"v2 note";
    t.commLanguage = u"eng";
    t.commDescription = u"liner";
    t.tmed = u"FILE-UNID";
    return t;
}

// A v2.4 tag as one widely used player wrote them for years: the APIC frame's 525 bytes carry a plain
// size, not a sync-safe one. Read as sync-safe, the size ends inside the picture, on bytes that start no
// frame; read plainly, it ends on TPE1. Both readings run inside the tag.
inline tagtest::Bytes plainSizedPictureTag()
{
    using namespace tagtest;
    const Bytes head = B({0}) + S("image/jpeg") + B({0, 3, 0});
    Bytes picture;
    for (std::size_t i = 0; head.size() + picture.size() < 525; ++i)
        picture.push_back(static_cast<std::uint8_t>(0x80 | (i & 0x7F)));
    const Bytes apic = S("APIC") + BigEndian(525) + B({0, 0}) + head + picture;
    return Tag(4, 0,
               Frame24("TIT2", B({0}) + S("Plain Title")) + apic + Frame24("TPE1", B({0}) + S("Plain Artist")) +
                   Frame24("TALB", B({0}) + S("Plain Album")),
               64);
}

// A v2.4 tag whose second frame claims more bytes than the tag holds, however its size is read: the
// artist and the album after the title cannot be reached.
inline tagtest::Bytes frameRunsPastTheTag()
{
    using namespace tagtest;
    return Tag(4, 0,
               Frame24("TIT2", B({0}) + S("Cut Title")) + S("TPE1") + SyncSafe(4000) + B({0, 0}) + B({0}) +
                   S("Lost Artist") + Frame24("TALB", B({0}) + S("Lost Album")));
}

// The tag's bytes, then lame's audio: an MP3 file as another program tagged it.
inline bool writeTaggedClip(const std::string& clip, const QString& path, const tagtest::Bytes& tag)
{
    std::ifstream in(clip, std::ios::binary);
    const tagtest::Bytes audio{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    const tagtest::Bytes bytes = tagtest::operator+(tag, audio);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !audio.empty() && out.good();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct V1Read {
    std::u16string title, artist, album, year, comment, genre;
    int track = 0;
};

inline std::optional<V1Read> readV1(const QString& file)
{
    tandrel::id3::TID3v1Tag tag;
    if (tag.LoadFromFile(QFile::encodeName(file).toStdString()) != tandrel::id3::TID3v1LoadResult::Loaded)
        return std::nullopt;
    return V1Read{tag.Title, tag.Artist, tag.Album, tag.Year, tag.Comment, tag.Genre, tag.Track};
}

struct V2Read {
    std::u16string title, artist, album, year, genre, track, comment, language, description;
};

inline std::optional<V2Read> readV2(const QString& file)
{
    using namespace tandrel::id3;
    TID3v2Tag tag;
    if (tag.LoadFromFile(QFile::encodeName(file).toStdString()) != TID3v2LoadResult::Loaded)
        return std::nullopt;
    TLanguageID language{};
    std::u16string description;
    V2Read r;
    r.title = tag.GetUnicodeText("TIT2");
    r.artist = tag.GetUnicodeText("TPE1");
    r.album = tag.GetUnicodeText("TALB");
    r.year = tag.GetUnicodeText("TYER");
    r.genre = tag.GetUnicodeText("TCON");
    r.track = tag.GetUnicodeText("TRCK");
    r.comment = tag.GetUnicodeComment("COMM", language, description);
    r.language = LanguageIDToText(language);
    r.description = description;
    return r;
}

}  // namespace editortest

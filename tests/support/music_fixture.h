#pragma once

#include "song_repository.h"
#include "test_env.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <optional>
#include <string>

// A music database on a new file of its own with the real songs table, which the open makes.
struct MusicFixture {
    QString file = freshFolder("music") + "/qvmusic.db";
    SongRepository db;

    MusicFixture()
    {
        db.conMDBBeforeConnect(file);
        db.openMusicDatabase();
    }

    void add(const QString& title, const QString& artist, const QString& location)
    {
        Tsong s;
        s.title = title;
        s.artist = artist;
        s.path = location;
        db.insertSong(s);
    }

    // A row as raw bytes, as another program may have left it: no value (nullopt), or text that need not
    // be valid UTF-8 and may hold a NUL. Written by a connection of its own, as that program's would be.
    void addRaw(const std::optional<std::string>& title, const std::optional<std::string>& artist,
                const std::optional<std::string>& location)
    {
        SQLite::Statement insert(other(), "insert into songs(TITLE, ARTIST, LOCATION) values(?, ?, ?)");
        int index = 1;
        for (const auto& value : {title, artist, location}) {
            if (value)
                insert.bind(index, *value);
            ++index;
        }
        insert.exec();
    }

    // Another program's connection to the same file.
    SQLite::Database& other()
    {
        if (!other_)
            other_ = std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE, 2000);
        return *other_;
    }

private:
    std::unique_ptr<SQLite::Database> other_;
};

#pragma once

#include "song.h"

#include <QObject>

// What the DJ has picked, held once for every window: the song handed to the tag editor. Windows learn
// of a change by its signal; none reads another window's controls to find out what is picked.
class Selection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The song a click in the music grid handed over; an empty song (ID 0) when the click hit no row.
    const Tsong& editorSong() const { return editorSong_; }
    void handToEditor(const Tsong& song);

signals:
    void editorSongChanged(const Tsong& song);

private:
    Tsong editorSong_;
};

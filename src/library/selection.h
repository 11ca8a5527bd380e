#pragma once

#include "event_records.h"
#include "song.h"

#include <QObject>

// What the DJ has picked, held once for every window: the event picked in the calendar (with its
// requests) and the song handed to the tag editor. Windows learn of a change by its signals; none reads
// another window's controls to find out what is picked.
class Selection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The song a click in the music grid handed over; an empty song (ID 0) when the click hit no row.
    const Tsong& editorSong() const { return editorSong_; }
    void handToEditor(const Tsong& song);

    // The calendar's picked event; an empty one (no id) when none is picked, also after a failed load.
    const PickedEvent& event() const { return event_; }
    void pickEvent(const PickedEvent& event);

signals:
    void editorSongChanged(const Tsong& song);
    void eventChanged(const PickedEvent& event);

private:
    Tsong editorSong_;
    PickedEvent event_;
};

#include "selection.h"

void Selection::handToEditor(const Tsong& song)
{
    editorSong_ = song;
    // Also when the same row is clicked again: the editor then shows the song afresh.
    emit editorSongChanged(editorSong_);
}

#include "frm_music_search.h"

TfrmMusicSearch::TfrmMusicSearch(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmMusicSearch");
    setWindowTitle("Local Music Database");
    resize(1000, 700);
}

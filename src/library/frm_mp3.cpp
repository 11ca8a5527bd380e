#include "frm_mp3.h"

TfrmMp3::TfrmMp3(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmMp3");
    setWindowTitle("MP3 Quorvel Sync");
    resize(800, 600);
}

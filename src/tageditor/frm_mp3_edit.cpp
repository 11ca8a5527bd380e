#include "frm_mp3_edit.h"

TfrmMP3Edit::TfrmMP3Edit(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmMP3Edit");
    setWindowTitle("Tag Editor");
    resize(900, 650);
}

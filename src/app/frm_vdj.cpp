/*
 * A test window that, on each non-spontaneous show, reports the path of the first song found in
 * the configured database folder.
 */
#include "frm_vdj.h"

#include "application.h"
#include "prompts.h"
#include "virtualdj_database.h"

#include <QShowEvent>

TfrmVDJ::TfrmVDJ(const Tprofile& profile, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), profile_(profile), prompts_(prompts)
{
    setObjectName("frmVDJ");
    setWindowTitle("frmVDJ");
    resize(400, 300);
}

void TfrmVDJ::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows the window system causes itself are skipped, so the report runs only when the program
    // shows the window.
    if (!event->spontaneous())
        guarded(prompts_, [this] { FormActivate(); });
}

void TfrmVDJ::FormActivate()
{
    // When no path is found, nothing is shown.
    if (const std::optional<QString> path = firstSongFilePath(profile_.folder_vdj))
        prompts_.inform(*path);
}

#include "m3u.h"

#include "history_file.h"
#include "prompts.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

Tm3u::Tm3u(const QDate& dt, const QString& unid, const Tprofile& profile) : unid_(unid), profile_(profile)
{
    path = profile_.history_vdj + QDir::separator();
    fileName = historyFileName(dt);
    fullFile = path + fileName;
    prompts().inform(fullFile);

    QFile history(fullFile);
    const HistoryRead read = history.open(QIODevice::ReadOnly) ? readHistory(history, songs) : HistoryRead::failed;
    history.close();
    if (read == HistoryRead::tooManySongs)
        throw std::runtime_error(QString("The play history %1 holds more than %2 songs, more than a day's; "
                                         "nothing was uploaded.")
                                     .arg(QDir::toNativeSeparators(fullFile))
                                     .arg(maxHistorySongs)
                                     .toStdString());
    if (read == HistoryRead::failed)
        prompts().inform("We were unable to locate a playlist for this event.");
    Post();
}

void Tm3u::Post()
{
    savePlaylist(profile_.domain, profile_.path, profile_.user, profile_.password, unid_, songs);
}

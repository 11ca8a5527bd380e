/*
 * Builds the day's history path once at construction; read opens it for readHistory, or clears
 * songs and reports failed.
 */
#include "m3u.h"

#include <QDir>
#include <QFile>

Tm3u::Tm3u(const QDate& dt, const QString& historyFolder)
    : path(historyFolder + QDir::separator()), fileName(historyFileName(dt)), fullFile(path + fileName)
{
}

HistoryRead Tm3u::read()
{
    QFile history(fullFile);
    if (!history.open(QIODevice::ReadOnly)) {
        songs.clear();
        return HistoryRead::failed;
    }
    return readHistory(history, songs);
}

/*
 * Keeps the test root that the test main sets, hands out uniquely named folders below it, and
 * polls a condition while Qt events are delivered.
 */
#include "test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QUuid>

namespace {
QString& root()
{
    static QString path;
    return path;
}
}  // namespace

void setTestRoot(const QString& path)
{
    root() = path;
}

QString testRoot()
{
    return root();
}

QString freshFolder(const QString& name)
{
    // Eight characters of a random UUID keep two calls with the same name apart, giving for
    // example "music-" plus eight hex characters.
    const QString path = root() + "/" + name + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The deadline is checked only after done() fails, so a condition that already holds
        // returns true even with a zero timeout.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

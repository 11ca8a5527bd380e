#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// What the playlist tests read back from the files Create Playlists writes.
namespace playlist_files {

// The trace of chosen paths stays out of the test log; the test of the trace turns it on for itself.
struct QuietTrace : ::testing::Environment {
    void SetUp() override { QLoggingCategory::setFilterRules("tandrel.playlist.debug=false"); }
};
inline const auto* const quietTrace = ::testing::AddGlobalTestEnvironment(new QuietTrace);

inline QByteArray read(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "(missing)";
    return f.readAll();
}

// Every file and folder below `folder`, relative to it, sorted; links are listed, dangling ones too, and
// not followed.
inline QStringList tree(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

}  // namespace playlist_files

#pragma once

#include <QString>

#include <optional>

// The FilePath of the first "Song" element under the document element of VirtualDJ's database.xml,
// nullopt when there is none. Reads no further than that element. Throws std::runtime_error when the
// file cannot be read or is not XML up to there.
std::optional<QString> firstSongFilePath(const QString& databaseFile);

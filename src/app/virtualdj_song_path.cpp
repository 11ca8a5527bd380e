#include "virtualdj_song_path.h"

#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>

std::optional<QString> firstSongFilePath(const QString& databaseFile)
{
    if (databaseFile.isEmpty())
        throw std::runtime_error("The VirtualDJ database was not found: VirtualDJ's home folder is not set");
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("Cannot open \"%1\": %2").arg(databaseFile, file.errorString()).toStdString());

    // Reading stops at the first song: a database of hundreds of megabytes answers at once. What is
    // broken further down is for Add Music to report.
    QXmlStreamReader xml(&file);
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("Song"))
                return xml.attributes().value("FilePath").toString();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError())
        throw std::runtime_error(QString("Cannot read \"%1\": %2 (line %3)")
                                     .arg(databaseFile, xml.errorString())
                                     .arg(xml.lineNumber())
                                     .toStdString());
    return std::nullopt;
}

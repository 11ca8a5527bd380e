/*
 * Reads the installation's service.ini into a ServiceSettings and turns whatever is wrong with it
 * into texts for the user. load walks searchPaths in order and hands the first existing file to
 * loadFrom. loadFrom refuses an oversized file outright and reads each key through one helper that
 * caps the value's length. It files each problem under refusedValues and refusedKeys for a
 * required key, or under unusableValues for an optional one. missingKeys, unnamedKeys,
 * startUpProblem and unusableValuesNote only read the fields loadFrom filled in; they change
 * nothing.
 */
#include "service_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

// Order matters because load takes the first file that exists: the user's config folder, then each
// entry of XDG_CONFIG_DIRS (with /etc/xdg when the variable is unset), then the executable's
// folder.
QStringList ServiceSettings::searchPaths()
{
    QStringList paths;
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // When no user config location can be determined, no entry is added, rather than a path at the
    // filesystem root.
    if (!userConfig.isEmpty())
        paths << userConfig + "/Quorvel/service.ini";
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", "/etc/xdg");
    // Empty pieces are skipped, so "/a::/b" yields two paths, one under /a and one under /b.
    for (const QString& dir : dirs.split(':', Qt::SkipEmptyParts))
        paths << dir + "/Quorvel/service.ini";
    // applicationDirPath needs a QCoreApplication; without one, the executable's folder is simply
    // left out of the list.
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + "/service.ini";
    return paths;
}

// The first path that is a regular file wins, even if it later proves oversized; later paths are
// not tried. With no file found, default settings come back with an empty sourceFile, which
// startUpProblem reports as "No service.ini was found".
ServiceSettings ServiceSettings::load()
{
    for (const QString& path : searchPaths())
        if (QFileInfo(path).isFile())
            return loadFrom(path);
    return {};
}

namespace {

// Why a value longer than a service.ini's values ever are is refused.
QString tooLong(const char* key, qsizetype length)
{
    // For example, a loginHost of 5000 characters gives "loginHost is 5000 characters long, more
    // than the 4096 a value may hold, so it was not used."
    return QString("%1 is %2 characters long, more than the %3 a value may hold, so it was not used.")
        .arg(QString::fromLatin1(key))
        .arg(length)
        .arg(ServiceSettings::maxValueCharacters);
}

}  // namespace

ServiceSettings ServiceSettings::loadFrom(const QString& iniFile)
{
    ServiceSettings s;
    // Set before any check, so even a file that is refused whole is named in the messages.
    s.sourceFile = iniFile;
    // QSettings reads the whole file at once, so a file far too large is refused before it is read.
    if (const qint64 size = QFileInfo(iniFile).size(); size > maxFileBytes) {
        s.refusedValues << QString("The file is %1 bytes long, more than the %2 a service.ini may hold, so it was "
                                   "not read. Check that it is the right file.")
                               .arg(size)
                               .arg(maxFileBytes);
        // Returning here leaves every required key empty and refusedKeys empty, so unnamedKeys
        // reports all six as missing alongside the refusal.
        return s;
    }
    QSettings ini(iniFile, QSettings::IniFormat);
    // A value too long for any service.ini is left empty: as missing when the program needs it, with the
    // default when it does not.
    enum class Need { required, optional };
    // Captures s by reference, so refusals land in the result. For an optional key, instead is the
    // sentence that names the default in force. A refused value comes back empty: a required key
    // then counts as missing, and an optional key falls back to its default.
    auto text = [&](const char* key, Need need, const QString& instead = {}) {
        const QVariant v = ini.value(key);
        // An unquoted comma makes QSettings hand back a list; the value was still meant as one text.
        const QString value = v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
        // The bound is inclusive: 4096 characters pass, 4097 are refused.
        if (value.size() <= maxValueCharacters)
            return value;
        if (need == Need::required) {
            s.refusedValues << tooLong(key, value.size());
            // Recorded so that unnamedKeys can leave this key out of "Keys missing", since
            // refusedValues already explains it.
            s.refusedKeys << QString::fromLatin1(key);
        } else {
            s.unusableValues << tooLong(key, value.size()) + " " + instead;
        }
        return QString();
    };
    s.loginHost = text("loginHost", Need::required);
    s.publicSite = text("publicSite", Need::required);
    s.communityPage = text("communityPage", Need::required);
    s.defaultDomain = text("defaultDomain", Need::required);
    s.accountUser = text("accountUser", Need::required);
    s.accountPassword = text("accountPassword", Need::required);
    s.caCertificates = text("caCertificates", Need::optional, "No extra certificate authorities are trusted.");
    // A relative path is resolved against the ini file's folder, not the working directory:
    // "certs/ca.pem" given in /opt/app/service.ini becomes /opt/app/certs/ca.pem.
    if (!s.caCertificates.isEmpty() && QFileInfo(s.caCertificates).isRelative())
        s.caCertificates = QFileInfo(iniFile).absoluteDir().filePath(s.caCertificates);
    // An empty or blank value keeps the default without a note; only a non-empty value that cannot
    // be used is reported.
    if (const QString inFlight = text("syncRequestsInFlight", Need::optional,
                                      QString("The default, %1, is used.").arg(defaultSyncRequestsInFlight))
                                     .trimmed();
        !inFlight.isEmpty()) {
        bool whole = false;
        const int n = inFlight.toInt(&whole);
        // For example, "8" sets 8, while "0", "17", "4.5" or "six" keep the default of 6 and add a
        // note naming the bad text.
        if (whole && n >= 1 && n <= mostSyncRequestsInFlight)
            s.syncRequestsInFlight = n;
        else
            s.unusableValues << QString("syncRequestsInFlight must be a whole number from 1 to %1; it is \"%2\". "
                                        "The default, %3, is used.")
                                    .arg(mostSyncRequestsInFlight)
                                    .arg(inFlight)
                                    .arg(defaultSyncRequestsInFlight);
    }
    return s;
}

QStringList ServiceSettings::missingKeys() const
{
    // This array fixes both which keys are required and the order they are reported in.
    // caCertificates is optional and is not listed.
    const std::pair<const char*, const QString*> keys[] = {
        {"loginHost", &loginHost},         {"publicSite", &publicSite},   {"communityPage", &communityPage},
        {"defaultDomain", &defaultDomain}, {"accountUser", &accountUser}, {"accountPassword", &accountPassword},
    };
    QStringList missing;
    for (const auto& [name, value] : keys)
        if (value->isEmpty())
            missing << QString::fromLatin1(name);
    return missing;
}

// For example, if loginHost was refused for its length and publicSite is absent, missingKeys gives
// both, while this gives only publicSite.
QStringList ServiceSettings::unnamedKeys() const
{
    QStringList unnamed = missingKeys();
    for (const QString& key : refusedKeys)
        unnamed.removeAll(key);
    return unnamed;
}

QString ServiceSettings::startUpProblem() const
{
    const QStringList missing = unnamedKeys();
    // Only a non-empty domain is measured, because an empty one is already counted as missing. Ten
    // characters count as too short; eleven pass.
    const bool shortDomain = !defaultDomain.isEmpty() && defaultDomain.size() <= 10;
    if (missing.isEmpty() && !shortDomain && refusedValues.isEmpty())
        return {};

    QString text = "The service settings are incomplete, so the service cannot be reached.\n";
    if (sourceFile.isEmpty())
        text += "No service.ini was found. The places looked in, first found wins:\n";
    else
        text += "Read: " + sourceFile + "\nThe places looked in, first found wins:\n";
    // Every searched path is listed, even when one was read, so the user sees where a file is
    // looked for and in which order.
    for (const QString& path : searchPaths())
        text += "    " + path + "\n";
    if (!missing.isEmpty())
        text += "Keys missing: " + missing.join(", ") + "\n";
    for (const QString& refused : refusedValues)
        text += refused + "\n";
    if (shortDomain)
        text += "defaultDomain must be longer than 10 characters; it is \"" + defaultDomain + "\".\n";
    // An installed program has an example beside its documentation; a build tree has none.
    if (QCoreApplication::instance()) {
        // Looked for relative to the executable, under ../share/doc; it is mentioned only when
        // that file exists.
        const QString example = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                "/../share/doc/quorvel-tandrel/examples/service.ini");
        if (QFileInfo(example).isFile())
            text += "An example to copy and fill in: " + example + "\n";
    }
    // Drops the final newline that each added line ends with.
    return text.trimmed();
}

// Lists each unusable value on its own line after the file that was read. The program keeps
// running with the defaults.
QString ServiceSettings::unusableValuesNote() const
{
    if (unusableValues.isEmpty())
        return {};
    return "Read: " + sourceFile + "\n" + unusableValues.join('\n') +
           "\nCorrect the value in that file, or remove it to use the default, and start the program again.";
}

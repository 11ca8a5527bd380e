#include "service_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

QStringList ServiceSettings::searchPaths()
{
    QStringList paths;
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!userConfig.isEmpty())
        paths << userConfig + "/Quorvel/service.ini";
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", "/etc/xdg");
    for (const QString& dir : dirs.split(':', Qt::SkipEmptyParts))
        paths << dir + "/Quorvel/service.ini";
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + "/service.ini";
    return paths;
}

ServiceSettings ServiceSettings::load()
{
    for (const QString& path : searchPaths())
        if (QFileInfo(path).isFile())
            return loadFrom(path);
    return {};
}

ServiceSettings ServiceSettings::loadFrom(const QString& iniFile)
{
    QSettings ini(iniFile, QSettings::IniFormat);
    auto text = [&](const char* key) {
        const QVariant v = ini.value(key);
        // An unquoted comma makes QSettings hand back a list; the value was still meant as one text.
        if (v.metaType().id() == QMetaType::QStringList)
            return v.toStringList().join(',');
        return v.toString();
    };
    ServiceSettings s;
    s.loginHost = text("loginHost");
    s.publicSite = text("publicSite");
    s.communityPage = text("communityPage");
    s.defaultDomain = text("defaultDomain");
    s.accountUser = text("accountUser");
    s.accountPassword = text("accountPassword");
    s.caCertificates = text("caCertificates");
    if (!s.caCertificates.isEmpty() && QFileInfo(s.caCertificates).isRelative())
        s.caCertificates = QFileInfo(iniFile).absoluteDir().filePath(s.caCertificates);
    if (const QString inFlight = text("syncRequestsInFlight").trimmed(); !inFlight.isEmpty()) {
        bool whole = false;
        const int n = inFlight.toInt(&whole);
        if (whole && n >= 1 && n <= mostSyncRequestsInFlight)
            s.syncRequestsInFlight = n;
        else
            s.unusableValues << QString("syncRequestsInFlight must be a whole number from 1 to %1; it is \"%2\". "
                                        "The default, %3, is used.")
                                    .arg(mostSyncRequestsInFlight)
                                    .arg(inFlight)
                                    .arg(defaultSyncRequestsInFlight);
    }
    s.sourceFile = iniFile;
    return s;
}

QStringList ServiceSettings::missingKeys() const
{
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

QString ServiceSettings::startUpProblem() const
{
    const QStringList missing = missingKeys();
    const bool shortDomain = !defaultDomain.isEmpty() && defaultDomain.size() <= 10;
    if (missing.isEmpty() && !shortDomain)
        return {};

    QString text = "The service settings are incomplete, so the service cannot be reached.\n";
    if (sourceFile.isEmpty())
        text += "No service.ini was found. The places looked in, first found wins:\n";
    else
        text += "Read: " + sourceFile + "\nThe places looked in, first found wins:\n";
    for (const QString& path : searchPaths())
        text += "    " + path + "\n";
    if (!missing.isEmpty())
        text += "Keys missing: " + missing.join(", ") + "\n";
    if (shortDomain)
        text += "defaultDomain must be longer than 10 characters; it is \"" + defaultDomain + "\".\n";
    // An installed program has an example beside its documentation; a build tree has none.
    if (QCoreApplication::instance()) {
        const QString example = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                "/../share/doc/quorvel-tandrel/examples/service.ini");
        if (QFileInfo(example).isFile())
            text += "An example to copy and fill in: " + example + "\n";
    }
    return text.trimmed();
}

QString ServiceSettings::unusableValuesNote() const
{
    if (unusableValues.isEmpty())
        return {};
    return "Read: " + sourceFile + "\n" + unusableValues.join('\n') +
           "\nCorrect the value in that file, or remove it to use the default, and start the program again.";
}

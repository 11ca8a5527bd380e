#include "service_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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
    s.sourceFile = iniFile;
    return s;
}

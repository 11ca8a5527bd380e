#include "service_settings.h"
#include "test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

TEST(ServiceSettings, ReadsEveryKeyAsWrittenByHand)
{
    const QString folder = freshFolder("ini");
    writeFile(folder + "/service.ini", "[General]\n"
                                       "loginHost=login.example.org\n"
                                       "publicSite=https://www.example.org\n"
                                       "communityPage=https://community.example.org/g?id=1,2\n"
                                       "defaultDomain=app.example.org\n"
                                       "accountUser=app\n"
                                       "accountPassword=\"p:w#1;x\"\n"
                                       "caCertificates=certs/ca.pem\n");
    const ServiceSettings s = ServiceSettings::loadFrom(folder + "/service.ini");
    EXPECT_EQ(s.loginHost, "login.example.org");
    EXPECT_EQ(s.publicSite, "https://www.example.org");
    EXPECT_EQ(s.communityPage, "https://community.example.org/g?id=1,2");
    EXPECT_EQ(s.defaultDomain, "app.example.org");
    EXPECT_EQ(s.accountUser, "app");
    EXPECT_EQ(s.accountPassword, "p:w#1;x");
    EXPECT_EQ(s.caCertificates, QDir(folder).filePath("certs/ca.pem"));
}

TEST(ServiceSettings, UserFileWinsOverSystemFileAndMissingMeansEmpty)
{
    EXPECT_TRUE(ServiceSettings::load().sourceFile.isEmpty());
    EXPECT_TRUE(ServiceSettings::load().loginHost.isEmpty());

    const QString system = qEnvironmentVariable("XDG_CONFIG_DIRS").split(':').first() + "/Quorvel/service.ini";
    const QString user = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quorvel/service.ini";
    writeFile(system, "[General]\nloginHost=system.example.org\n");
    EXPECT_EQ(ServiceSettings::load().loginHost, "system.example.org");
    writeFile(user, "[General]\nloginHost=user.example.org\n");
    EXPECT_EQ(ServiceSettings::load().loginHost, "user.example.org");
    QFile::remove(user);
    QFile::remove(system);
}

}  // namespace

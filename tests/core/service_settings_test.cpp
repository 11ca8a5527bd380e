#include "service_settings.h"
#include "test_env.h"

#include <QCoreApplication>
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

TEST(ServiceSettings, StartUpNamesTheFilesLookedInAndWhatIsMissing)
{
    const QString looked = "The places looked in, first found wins:\n    " + qEnvironmentVariable("XDG_CONFIG_HOME") +
                           "/Quorvel/service.ini\n    " + qEnvironmentVariable("XDG_CONFIG_DIRS") +
                           "/Quorvel/service.ini\n    " + QCoreApplication::applicationDirPath() + "/service.ini\n";
    const QString head = "The service settings are incomplete, so the service cannot be reached.\n";
    const QString folder = freshFolder("ini");
    const QString ini = folder + "/service.ini";
    const QByteArray complete = "[General]\nloginHost=login.example.org\npublicSite=https://www.example.org\n"
                                "communityPage=https://example.org/g\naccountUser=app\naccountPassword=pw\n";
    struct Case {
        const char* name;
        QByteArray file;  // empty: no service.ini at all
        QString message;
    };
    const Case cases[] = {
        {"no file",
         {},
         head + "No service.ini was found. " + looked +
             "Keys missing: loginHost, publicSite, communityPage, defaultDomain, accountUser, accountPassword"},
        {"keys missing", "[General]\npublicSite=https://www.example.org\ndefaultDomain=app.example.org\n",
         head + "Read: " + ini + "\n" + looked +
             "Keys missing: loginHost, communityPage, accountUser, accountPassword"},
        {"ten characters", complete + "defaultDomain=0123456789\n",
         head + "Read: " + ini + "\n" + looked +
             "defaultDomain must be longer than 10 characters; it is \"0123456789\"."},
        {"eleven characters", complete + "defaultDomain=01234567890\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini);
        ServiceSettings s;
        if (!c.file.isEmpty()) {
            writeFile(ini, c.file);
            s = ServiceSettings::loadFrom(ini);
        }
        EXPECT_EQ(s.startUpProblem().toStdString(), c.message.toStdString());
    }
}

TEST(ServiceSettings, SyncRequestsInFlightIsAWholeNumberFromOneToSixteenElseTheDefaultAndANote)
{
    const QString folder = freshFolder("ini");
    const QString ini = folder + "/service.ini";
    struct Case {
        const char* name;
        QByteArray line;  // empty: the key is not in the file
        int used;
        QString bad;  // as the note quotes it; empty: no note
    };
    const Case cases[] = {
        {"not named", {}, 6, {}},
        {"left empty", "syncRequestsInFlight=\n", 6, {}},
        {"one", "syncRequestsInFlight=1\n", 1, {}},
        {"sixteen", "syncRequestsInFlight=16\n", 16, {}},
        {"zero", "syncRequestsInFlight=0\n", 6, "0"},
        {"seventeen", "syncRequestsInFlight=17\n", 6, "17"},
        {"a letter", "syncRequestsInFlight=x\n", 6, "x"},
        {"a fraction", "syncRequestsInFlight=2.5\n", 6, "2.5"},
        {"negative", "syncRequestsInFlight=-3\n", 6, "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(ini, "[General]\nloginHost=login.example.org\n" + c.line);
        const ServiceSettings s = ServiceSettings::loadFrom(ini);
        EXPECT_EQ(s.syncRequestsInFlight, c.used);
        if (c.bad.isEmpty()) {
            EXPECT_EQ(s.unusableValuesNote(), "");
            continue;
        }
        EXPECT_EQ(s.unusableValuesNote().toStdString(),
                  ("Read: " + ini + "\nsyncRequestsInFlight must be a whole number from 1 to 16; it is \"" + c.bad +
                   "\". The default, 6, is used.\nCorrect the value in that file, or remove it to use the default, "
                   "and start the program again.")
                      .toStdString());
        // A value the program can do without is no reason to refuse the service.
        EXPECT_FALSE(s.startUpProblem().contains("syncRequestsInFlight"));
    }
    EXPECT_EQ(ServiceSettings().syncRequestsInFlight, 6);
}

TEST(ServiceSettings, AnInstalledProgramPointsAtItsExample)
{
    // The package's layout: the program in bin/, the example under share/doc/ beside it.
    const QString example =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/doc/quorvel-tandrel/examples/service.ini");
    ASSERT_FALSE(QFileInfo::exists(example)) << "left over from elsewhere: " << example.toStdString();
    writeFile(example, "[General]\n");
    const QString problem = ServiceSettings().startUpProblem();
    QFile::remove(example);
    QDir().rmpath(QFileInfo(example).absolutePath());  // only the folders made here, which are empty
    EXPECT_TRUE(problem.endsWith("\nAn example to copy and fill in: " + example)) << problem.toStdString();
}

}  // namespace

/*
 * Checks how ServiceSettings reads service.ini: each key read back as written, the user's config
 * folder taking precedence over the system one, and the exact texts that startUpProblem and
 * unusableValuesNote give for missing keys, out-of-range numbers, values over maxValueCharacters
 * and files over maxFileBytes. Each test writes its own service.ini with writeFile, mostly into a
 * folder from freshFolder, then calls loadFrom or load and compares fields or whole messages. The
 * precedence test writes into the folders named by XDG_CONFIG_HOME and the first entry of
 * XDG_CONFIG_DIRS and removes both files at its end, because load is expected to find no file
 * there when it begins.
 */
#include "service_settings.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Makes any missing parent folders, then replaces the whole file. An ASSERT_TRUE inside a void
// helper only leaves the helper on failure, so the calling test goes on and reports its own
// mismatches.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The password is written in quotes because it holds ':', '#' and ';'. The expected result drops
// the quotes and keeps every inner character. caCertificates is relative in the file and is
// expected back resolved against the folder of service.ini.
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
    // A comma inside this value still comes back as the one string written, not cut at the comma.
    EXPECT_EQ(s.communityPage, "https://community.example.org/g?id=1,2");
    EXPECT_EQ(s.defaultDomain, "app.example.org");
    EXPECT_EQ(s.accountUser, "app");
    EXPECT_EQ(s.accountPassword, "p:w#1;x");
    EXPECT_EQ(s.caCertificates, QDir(folder).filePath("certs/ca.pem"));
}

TEST(ServiceSettings, UserFileWinsOverSystemFileAndMissingMeansEmpty)
{
    // Before any file is written, load finds none, so sourceFile and loginHost both stay empty.
    EXPECT_TRUE(ServiceSettings::load().sourceFile.isEmpty());
    EXPECT_TRUE(ServiceSettings::load().loginHost.isEmpty());

    // The system file goes below the first folder of the colon-separated XDG_CONFIG_DIRS, the user
    // file below XDG_CONFIG_HOME, each as Quorvel/service.ini.
    const QString system = qEnvironmentVariable("XDG_CONFIG_DIRS").split(':').first() + "/Quorvel/service.ini";
    const QString user = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quorvel/service.ini";
    writeFile(system, "[General]\nloginHost=system.example.org\n");
    EXPECT_EQ(ServiceSettings::load().loginHost, "system.example.org");
    // With both files present, the user's value is the one loaded.
    writeFile(user, "[General]\nloginHost=user.example.org\n");
    EXPECT_EQ(ServiceSettings::load().loginHost, "user.example.org");
    // Both files are removed so that no other test finds a service.ini in these places.
    QFile::remove(user);
    QFile::remove(system);
}

// The start of every start-up problem, and the places it says were looked in.
const QString head = "The service settings are incomplete, so the service cannot be reached.\n";
// Builds the list in the form startUpProblem is expected to print it: the user folder, then
// XDG_CONFIG_DIRS as one unsplit string, then the program's own folder. Each entry sits on an
// indented line that ends with a line break.
QString lookedIn()
{
    return "The places looked in, first found wins:\n    " + qEnvironmentVariable("XDG_CONFIG_HOME") +
           "/Quorvel/service.ini\n    " + qEnvironmentVariable("XDG_CONFIG_DIRS") + "/Quorvel/service.ini\n    " +
           QCoreApplication::applicationDirPath() + "/service.ini\n";
}

TEST(ServiceSettings, StartUpNamesTheFilesLookedInAndWhatIsMissing)
{
    const QString looked = lookedIn();
    const QString folder = freshFolder("ini");
    const QString ini = folder + "/service.ini";
    const QByteArray complete = "[General]\nloginHost=login.example.org\npublicSite=https://www.example.org\n"
                                "communityPage=https://example.org/g\naccountUser=app\naccountPassword=pw\n";
    // An empty message means startUpProblem is expected to report nothing.
    struct Case {
        const char* name;
        QByteArray file;  // empty: no service.ini at all
        QString message;
    };
    // Keys missing lists the six required keys in one fixed order. With no file, the message says
    // none was found in place of "Read: <path>". defaultDomain fails at 10 characters and passes
    // at 11, so a value must be longer than 10.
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
        // A default ServiceSettings stands for the no-file case, because loadFrom is only called
        // when the case has content to write.
        ServiceSettings s;
        if (!c.file.isEmpty()) {
            writeFile(ini, c.file);
            s = ServiceSettings::loadFrom(ini);
        }
        // Compared as std::string so that a failure prints both messages as readable text.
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
    // Values from 1 to 16 inclusive are used as written. 0, 17, a letter, a fraction and a
    // negative number all fall back to 6 with a note quoting the text as written. An absent or
    // empty key falls back to 6 with no note.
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
        // Each case rewrites the whole file, so only that case's syncRequestsInFlight line is
        // present.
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
    // A default-constructed object already holds 6 without reading any file.
    EXPECT_EQ(ServiceSettings().syncRequestsInFlight, 6);
}

TEST(ServiceSettings, AnInstalledProgramPointsAtItsExample)
{
    // The package's layout: the program in bin/, the example under share/doc/ beside it.
    const QString example =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/doc/quorvel-tandrel/examples/service.ini");
    // Stops at once if the file already exists, since the test would otherwise remove a file it
    // did not write.
    ASSERT_FALSE(QFileInfo::exists(example)) << "left over from elsewhere: " << example.toStdString();
    writeFile(example, "[General]\n");
    // The problem text is taken while the example exists. It is expected to end with a line naming
    // the example.
    const QString problem = ServiceSettings().startUpProblem();
    QFile::remove(example);
    QDir().rmpath(QFileInfo(example).absolutePath());  // only the folders made here, which are empty
    EXPECT_TRUE(problem.endsWith("\nAn example to copy and fill in: " + example)) << problem.toStdString();
}

TEST(ServiceSettings, ATooLongValueIsRefusedByNameAndTheRestIsRead)
{
    const QString ini = freshFolder("ini") + "/service.ini";
    const QByteArray complete = "[General]\nloginHost=login.example.org\npublicSite=https://www.example.org\n"
                                "communityPage=https://example.org/g\ndefaultDomain=app.example.org\naccountUser=app\n";
    // longest has exactly maxValueCharacters characters and tooLong one more. The 4097 and 4096 in
    // the messages assume maxValueCharacters is 4096.
    const QByteArray longest(ServiceSettings::maxValueCharacters, 'p');
    const QByteArray tooLong = longest + "p";
    const QString refused = "is 4097 characters long, more than the 4096 a value may hold, so it was not used.";
    const QString correct = "\nCorrect the value in that file, or remove it to use the default, and start the program "
                            "again.";
    struct Case {
        const char* name;
        QByteArray lines;
        QString accountPassword;
        QString startUpProblem;
        QString note;
    };
    // A required value that is too long is dropped and then reported in startUpProblem. A too-long
    // optional one (caCertificates, syncRequestsInFlight) is dropped with a note and its default
    // used. For the list, 100 characters, one comma and 4096 more give the 4197 counted.
    const Case cases[] = {
        {"as long as a value may be", "accountPassword=" + longest + "\n", longest, "", ""},
        // Commas make a list of it, which is still one value.
        {"a list too long", "accountPassword=" + longest.left(100) + "," + longest + "\n", "",
         head + "Read: " + ini + "\n" + lookedIn() +
             "accountPassword is 4197 characters long, more than the 4096 a "
             "value may hold, so it was not used.",
         ""},
        {"a required value too long", "accountPassword=" + tooLong + "\n", "",
         head + "Read: " + ini + "\n" + lookedIn() + "accountPassword " + refused, ""},
        {"an optional value too long", "accountPassword=pw\ncaCertificates=" + tooLong + "\n", "pw", "",
         "Read: " + ini + "\ncaCertificates " + refused + " No extra certificate authorities are trusted." + correct},
        {"a number too long", "accountPassword=pw\nsyncRequestsInFlight=" + tooLong + "\n", "pw", "",
         "Read: " + ini + "\nsyncRequestsInFlight " + refused + " The default, 6, is used." + correct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(ini, complete + c.lines);
        const ServiceSettings s = ServiceSettings::loadFrom(ini);
        EXPECT_EQ(s.accountPassword, c.accountPassword);
        EXPECT_EQ(s.loginHost, "login.example.org");
        EXPECT_EQ(s.accountUser, "app");
        // Every case expects these two at their defaults, either because the case leaves them out
        // or because the too-long value was refused.
        EXPECT_EQ(s.caCertificates, "");
        EXPECT_EQ(s.syncRequestsInFlight, 6);
        EXPECT_EQ(s.startUpProblem().toStdString(), c.startUpProblem.toStdString());
        EXPECT_EQ(s.unusableValuesNote().toStdString(), c.note.toStdString());
    }
}

TEST(ServiceSettings, AFileTooLargeIsNotRead)
{
    const QString ini = freshFolder("ini") + "/service.ini";
    const QByteArray values = "[General]\nloginHost=login.example.org\n";
    // A comment fills the file up to its bound, and one byte past it.
    const QByteArray filled = values + ";" + QByteArray(ServiceSettings::maxFileBytes - values.size() - 2, 'x') + "\n";
    writeFile(ini, filled);
    EXPECT_EQ(ServiceSettings::loadFrom(ini).loginHost, "login.example.org");

    writeFile(ini, filled + "\n");
    const ServiceSettings s = ServiceSettings::loadFrom(ini);
    // An oversized file is not read at all. Even loginHost at its start is lost, so all six
    // required keys are reported missing, followed by the size line.
    EXPECT_EQ(s.loginHost, "");
    EXPECT_EQ(s.startUpProblem().toStdString(),
              (head + "Read: " + ini + "\n" + lookedIn() +
               "Keys missing: loginHost, publicSite, communityPage, defaultDomain, accountUser, accountPassword\n"
               "The file is 1048577 bytes long, more than the 1048576 a service.ini may hold, so it was not read. "
               "Check that it is the right file.")
                  .toStdString());
}

}  // namespace

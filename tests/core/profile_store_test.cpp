/*
 * Tests ProfileStore's loading and saving of a DJ profile through a fresh TempProfile per test,
 * aliased as Keys. Keys exposes the store, a QSettings handle on the profile key, the profile and
 * password-key files, and their folder. Checks cover first-run defaults and the fifteen stored
 * names, and the storedSignIn rule that path and domain must each exceed ten characters. They also
 * cover round trips of every stored field, the password stored as sealed bytes under a private key
 * file, recovery from a damaged key file or from the earlier Base64 password form, and garbage or
 * oversized values that load as empty with a message naming the value.
 */
#include "profile_store.h"
#include "service_settings.h"
#include "temp_profile.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <sys/stat.h>

namespace {

using Keys = TempProfile;

// Stores a sealed password beside the other values and lets `key` see it.
void storeSecret(QSettings& key, const Keys& keys)
{
    // firstName is stored alongside the password so a case can check that a failing password
    // leaves the other values intact.
    Tprofile p;
    p.password = "secret";
    p.firstName = "kept";
    keys.store.saveProfile(p);
    // key is a separate QSettings on the same file the store just wrote, so sync() reloads it
    // before the caller reads the sealed value back.
    key.sync();
}

ServiceSettings settingsWithDomain(const QString& domain)
{
    // Only defaultDomain is set; every other ServiceSettings member keeps its default.
    ServiceSettings s;
    s.defaultDomain = domain;
    return s;
}

TEST(ProfileStore, NoKeyLoadsEmptyAndFirstRunStoresAllFifteenValues)
{
    // A fresh profile has no key yet, so loading gives empty strings, false flags and no stored
    // sign-in. First-run defaults then save exactly the fifteen names below.
    Keys keys;
    Tprofile p = keys.load();
    EXPECT_TRUE(p.user.isEmpty());
    EXPECT_TRUE(p.path.isEmpty());
    EXPECT_TRUE(p.access.isEmpty());
    EXPECT_FALSE(p.use_vdj);
    EXPECT_FALSE(p.write_m3u8);
    EXPECT_FALSE(p.write_rekordbox);
    EXPECT_FALSE(storedSignIn(p));

    applyFirstRunDefaults(p, settingsWithDomain("quorvel.example.com"));
    keys.store.saveProfile(p);

    auto key = keys.profileKey();
    QStringList names = key->allKeys();
    // allKeys has no fixed order, so the names are sorted to match the alphabetical list.
    names.sort();
    EXPECT_EQ(names,
              QStringList({"access", "company", "domain", "firstName", "folder", "lastName", "musicdb", "password",
                           "path", "playlist", "use_vdj", "user", "version", "write_m3u8", "write_rekordbox"}));
    EXPECT_EQ(key->value("version").toString(), "0.0.2");
    EXPECT_EQ(key->value("path").toString(), "/index.nsf/login.html/");
    EXPECT_EQ(key->value("domain").toString(), "quorvel.example.com");
#if defined(Q_OS_WIN)
    EXPECT_EQ(key->value("folder").toString(), "c:\\Users");
#elif defined(Q_OS_MACOS)
    EXPECT_EQ(key->value("folder").toString(), "/Users");
#else
    EXPECT_EQ(key->value("folder").toString(), "/home");
#endif
    EXPECT_EQ(key->value("access").toString(), "none");
    // The roaming application-data folder is $XDG_DATA_HOME, which the test main points at its own.
    EXPECT_EQ(key->value("musicdb").toString(), qEnvironmentVariable("XDG_DATA_HOME") + "/Quorvel/qvmusic.db");
    EXPECT_EQ(key->value("use_vdj").toInt(), 0);
    EXPECT_EQ(key->value("write_m3u8").toInt(), 0);
    EXPECT_EQ(key->value("write_rekordbox").toInt(), 0);
    // After a save the password is a QByteArray, which is how the sealed form is told apart from
    // the earlier string form.
    EXPECT_EQ(key->value("password").metaType().id(), QMetaType::QByteArray);

    // The defaults make the next start a connected one.
    EXPECT_TRUE(storedSignIn(keys.load()));
}

TEST(ProfileStore, PathAndDomainMustBeLongerThanTenCharacters)
{
    struct Case {
        QString path, domain;
        bool connected;
    };
    // Ten characters are not enough for either value. The pairs 10+10, 11+10 and 10+11 fail, only
    // 11+11 connects, and empty values fail too.
    const Case cases[] = {
        {"0123456789", "abcdefghij", false},
        {"0123456789A", "abcdefghij", false},
        {"0123456789", "abcdefghijk", false},
        {"0123456789A", "abcdefghijk", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        Keys keys;
        {
            // The inner scope ends the QSettings handle, whose destruction writes the values
            // before load reads the file.
            auto key = keys.profileKey();
            key->setValue("path", c.path);
            key->setValue("domain", c.domain);
        }
        EXPECT_EQ(storedSignIn(keys.load()), c.connected) << c.path.toStdString() << " / " << c.domain.toStdString();
    }
}

TEST(ProfileStore, StoredFieldsRoundTripAndRunFieldsAreNotStored)
{
    Keys keys;
    Tprofile p;
    // The user and password carry quotes, non-ASCII letters and &, # and +, so escaping in the
    // stored form is exercised.
    p.user = "dj \"quote\" ü";
    p.password = "p&ss#wörd+1";
    p.path = "djs/someone.nsf";
    p.domain = "service.example.org";
    p.folder = "/music";
    p.musicdb = "/data/qvmusic.db";
    p.playlist = "/lists";
    p.use_vdj = true;
    p.firstName = "Ann";
    p.lastName = "Lee";
    p.company = "Spin, Inc.";
    p.access = "admin";
    keys.store.saveProfile(p);

    const Tprofile q = keys.load();
    EXPECT_EQ(q.user, p.user);
    EXPECT_EQ(q.password, p.password);
    EXPECT_EQ(q.path, p.path);
    EXPECT_EQ(q.domain, p.domain);
    EXPECT_EQ(q.folder, p.folder);
    EXPECT_EQ(q.musicdb, p.musicdb);
    EXPECT_EQ(q.playlist, p.playlist);
    EXPECT_TRUE(q.use_vdj);
    EXPECT_EQ(q.firstName, p.firstName);
    EXPECT_EQ(q.lastName, p.lastName);
    EXPECT_EQ(q.company, p.company);
    EXPECT_EQ(q.access, p.access);
    // Sign-in is stored because path "djs/someone.nsf" has 15 characters and domain
    // "service.example.org" has 19, both over ten.
    EXPECT_TRUE(storedSignIn(q));

    // The password never sits in the file in the clear.
    QFile file(keys.profileFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searching for only a fragment of the password still catches any clear-text copy in the file.
    EXPECT_FALSE(file.readAll().contains("p&ss"));
}

// Each choice of other playlist formats is stored on its own, and a profile stored before they existed
// loads with both off.
TEST(ProfileStore, PlaylistFormatChoicesRoundTripAndEarlierProfilesReadOff)
{
    // Each combination has at least one format on; both off is covered by saving q again further
    // down.
    for (const auto& [m3u8, rekordbox] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(std::to_string(m3u8) + " " + std::to_string(rekordbox));
        Keys keys;
        Tprofile p;
        p.write_m3u8 = m3u8;
        p.write_rekordbox = rekordbox;
        keys.store.saveProfile(p);
        Tprofile q = keys.load();
        EXPECT_EQ(q.write_m3u8, m3u8);
        EXPECT_EQ(q.write_rekordbox, rekordbox);
        // Turned off again, the next load is off.
        q.write_m3u8 = q.write_rekordbox = false;
        keys.store.saveProfile(q);
        EXPECT_FALSE(keys.load().write_m3u8);
        EXPECT_FALSE(keys.load().write_rekordbox);
    }

    // This profile is written by hand without write_m3u8 or write_rekordbox keys, as one saved
    // before those options existed would be.
    Keys earlier;
    {
        // The scope ends the handle so the hand-written values reach the file before
        // earlier.load() reads them.
        auto key = earlier.profileKey();
        key->setValue("user", "dj");
        key->setValue("use_vdj", 1);
        key->setValue("version", "0.0.2");
    }
    const Tprofile p = earlier.load();
    EXPECT_TRUE(p.use_vdj);
    EXPECT_FALSE(p.write_m3u8);
    EXPECT_FALSE(p.write_rekordbox);
}

TEST(ProfileStore, PasswordKeyFileIsPrivateToTheUser)
{
    Keys keys;
    Tprofile p;
    p.password = "secret";
    keys.store.saveProfile(p);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keys.keyFile).constData(), &st), 0);
    // Masking with 0777 keeps only the permission bits; 0600 means read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(ProfileStore, DamagedKeyFileIsSetAsideAndTheNextStoreMakesANewOne)
{
    Keys keys;
    Tprofile p;
    p.password = "first";
    keys.store.saveProfile(p);
    {
        // Overwriting the key file with nine bytes leaves a key the store treats as damaged on the
        // next load.
        QFile key(keys.keyFile);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("too short");
    }
    // The damaged key gets group read rights so the test can later show that the set-aside copy
    // keeps its mode while the new key file is 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(keys.keyFile).constData(), 0640), 0);
    // The password sealed under the lost key cannot come back.
    EXPECT_TRUE(keys.load().password.isEmpty());

    p.password = "second";
    keys.store.saveProfile(p);
    EXPECT_EQ(keys.load().password, "second");
    // A second save must reuse the new key rather than set another one aside, so exactly one
    // damaged file is expected.
    keys.store.saveProfile(p);
    EXPECT_EQ(keys.load().password, "second");

    const QStringList aside = QDir(keys.folder).entryList({"Tandrel.key.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile damaged(keys.folder + "/" + aside.first());
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), "too short");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(damaged.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640);
    ASSERT_EQ(::stat(QFile::encodeName(keys.keyFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(ProfileStore, EarlierStringPasswordLoadsAndNextStoreSealsIt)
{
    const QString longPassword = QString(70, 'x') + "ñ&#+";  // long enough for a line break in the Base64
    const QString legacy = PasswordProtection::legacyEncode(longPassword);
    // The wrapped Base64 contains a CRLF, so loading the earlier form must accept line breaks
    // inside it.
    ASSERT_TRUE(legacy.contains("\r\n"));

    Keys keys;
    // The earlier string form is written straight into the key; loading must turn it back into the
    // clear password.
    keys.profileKey()->setValue("password", legacy);
    Tprofile p = keys.load();
    EXPECT_EQ(p.password, longPassword);

    keys.store.saveProfile(p);
    // After one save the same value has become the sealed byte form, and it still loads to the
    // same text.
    EXPECT_EQ(keys.profileKey()->value("password").metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(keys.load().password, longPassword);
}

TEST(ProfileStore, GarbageValuesLoadAsEmpty)
{
    // longest is exactly maxValueCharacters and must load unchanged. tooLong is one character
    // over, 4097 against the 4096 stated in told.
    const QString longest(ProfileStore::maxValueCharacters, u'v');
    const QString tooLong = longest + "v";
    const QString told = "is 4097 characters long, more than the 4096 a value may hold, so it was read as empty.";
    struct Case {
        const char* what;
        // The writer receives Keys as well as the QSettings, so a case can also damage the key
        // file or set the VirtualDJ home.
        std::function<void(QSettings&, const Keys&)> write;
        std::function<void(const Tprofile&)> check;
        QString message;  // what the DJ is told; empty: nothing
    };
    // Cases that leave message unset expect no message; only the over-length cases expect one,
    // naming the value by its stored name.
    const Case cases[] = {
        {"binary where a text belongs", [](QSettings& k, const Keys&) { k.setValue("user", QByteArray("\x01\x02")); },
         [](const Tprofile& p) { EXPECT_TRUE(p.user.isEmpty()); }},
        {"a list where a text belongs",
         [](QSettings& k, const Keys&) {
             k.setValue("path", QStringList{"a", "b"});
         },
         [](const Tprofile& p) { EXPECT_TRUE(p.path.isEmpty()); }},
        {"use_vdj not an integer", [](QSettings& k, const Keys&) { k.setValue("use_vdj", "yes"); },
         [](const Tprofile& p) { EXPECT_FALSE(p.use_vdj); }},
        {"use_vdj binary", [](QSettings& k, const Keys&) { k.setValue("use_vdj", QByteArray("\x01")); },
         [](const Tprofile& p) { EXPECT_FALSE(p.use_vdj); }},
        {"use_vdj one", [](QSettings& k, const Keys&) { k.setValue("use_vdj", 1); },
         [](const Tprofile& p) { EXPECT_TRUE(p.use_vdj); }},
        {"sealed password cut short",
         [](QSettings& k, const Keys&) { k.setValue("password", QByteArray("\x01short")); },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); }},
        {"sealed password with a flipped bit",
         [](QSettings& k, const Keys& keys) {
             // A real password is sealed first so the bit flip hits genuine sealed bytes. Flipping
             // the last byte must make unsealing fail rather than return a wrong password.
             storeSecret(k, keys);
             QByteArray sealed = k.value("password").toByteArray();
             sealed[sealed.size() - 1] = static_cast<char>(sealed[sealed.size() - 1] ^ 1);
             k.setValue("password", sealed);
         },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); }},
        {"key file unreadable",
         [](QSettings& k, const Keys& keys) {
             // The key file is overwritten after sealing, so the stored password can no longer be
             // opened with it.
             storeSecret(k, keys);
             QFile key(keys.keyFile);
             key.open(QIODevice::WriteOnly | QIODevice::Truncate);
             key.write("too short");
         },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); }},
        {"earlier password form not Base64", [](QSettings& k, const Keys&) { k.setValue("password", "%%%not base64"); },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); }},
        {"earlier password form not UTF-8",
         [](QSettings& k, const Keys&) {
             // This is valid Base64 whose decoded bytes are not UTF-8, so only the text decoding
             // step rejects it.
             k.setValue("password", QString::fromLatin1(QByteArray("\xff\xfe").toBase64()));
         },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); }},
        // Longer than any value the program stores: read as empty, and told by name.
        {"a text as long as a value may be", [&](QSettings& k, const Keys&) { k.setValue("user", longest); },
         [&](const Tprofile& p) { EXPECT_EQ(p.user, longest); }, ""},
        {"a text too long", [&](QSettings& k, const Keys&) { k.setValue("company", tooLong); },
         [](const Tprofile& p) { EXPECT_TRUE(p.company.isEmpty()); }, "The stored value \"company\" " + told},
        {"VirtualDJ's home folder too long", [&](QSettings&, const Keys& keys) { keys.setVirtualDjHome(tooLong); },
         [](const Tprofile& p) { EXPECT_TRUE(p.folder_vdj.isEmpty()); }, "The stored value \"HomeFolder\" " + told},
        {"the earlier password form too long", [&](QSettings& k, const Keys&) { k.setValue("password", tooLong); },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); }, "The stored value \"password\" " + told},
        {"a sealed password too long",
         [](QSettings& k, const Keys&) {
             // This value is one byte over maxSealedPasswordBytes. The sealed limit is counted in
             // bytes and is separate from the 4096-character text limit.
             k.setValue("password", QByteArray(ProfileStore::maxSealedPasswordBytes + 1, '\x01'));
         },
         [](const Tprofile& p) { EXPECT_TRUE(p.password.isEmpty()); },
         "The stored value \"password\" is 16641 bytes long, more than the 16640 a sealed password may hold, so it "
         "was read as empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Keys keys;
        {
            auto key = keys.profileKey();
            // firstName is set before each corruption, so every case also shows that one bad value
            // does not wipe the others.
            key->setValue("firstName", "kept");
            c.write(*key, keys);
        }
        Tprofile p;
        // getProfile fills p and returns a message for each value it read as empty because of its
        // length.
        const QStringList messages = keys.store.getProfile(p);
        c.check(p);
        EXPECT_EQ(p.firstName, "kept");
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    }
}

TEST(ProfileStore, KeyThatCannotBeOpenedLoadsEmptyAndStoresNothing)
{
    Keys keys;
    // A folder where the key's file should be cannot be read or written, whatever the user's rights.
    ASSERT_TRUE(QDir().mkpath(keys.profileFile));
    Tprofile p;
    p.user = "after";
    p.path = "djs/someone.nsf";
    p.domain = "service.example.org";
    // The profile file's path is a folder, so the save cannot open the key and must leave that
    // folder in place.
    keys.store.saveProfile(p);
    EXPECT_TRUE(QFileInfo(keys.profileFile).isDir());
    const Tprofile loaded = keys.load();
    // Loading fails to open the key in the same way, so the user is empty and there is no stored
    // sign-in.
    EXPECT_TRUE(loaded.user.isEmpty());
    EXPECT_FALSE(storedSignIn(loaded));
}

TEST(ProfileStore, VirtualDjHomeFolderSetsItsThreeFiles)
{
    Keys keys;
    keys.profileKey()->setValue("playlist", "/stored/lists");

    // With no VirtualDJ home set, the VirtualDJ paths stay empty and the stored playlist folder is
    // kept.
    Tprofile absent = keys.load();
    EXPECT_TRUE(absent.folder_vdj.isEmpty());
    EXPECT_TRUE(absent.history_vdj.isEmpty());
    EXPECT_EQ(absent.playlist, "/stored/lists");

    // An empty home counts as absent and does not override the stored playlist.
    keys.setVirtualDjHome("");
    EXPECT_EQ(keys.load().playlist, "/stored/lists");

    // A home of /mnt/VDJ yields database.xml, MyLists and history beneath it, and MyLists replaces
    // the stored playlist.
    keys.setVirtualDjHome("/mnt/VDJ");
    const Tprofile present = keys.load();
    EXPECT_EQ(present.folder_vdj, "/mnt/VDJ/database.xml");
    EXPECT_EQ(present.playlist, "/mnt/VDJ/MyLists");
    EXPECT_EQ(present.history_vdj, "/mnt/VDJ/history");
}

TEST(ProfileStore, TheLongestPasswordSealsAndLoads)
{
    Keys keys;
    Tprofile longPassword;
    // The password is maxValueCharacters non-ASCII euro signs, the longest text a value may hold.
    // An empty message list from getProfile shows that its sealed form stayed within the
    // sealed-password limit.
    longPassword.password = QString(ProfileStore::maxValueCharacters, QChar(0x20AC));
    keys.store.saveProfile(longPassword);
    Tprofile p;
    EXPECT_TRUE(keys.store.getProfile(p).isEmpty());
    EXPECT_EQ(p.password, longPassword.password);
}

}  // namespace

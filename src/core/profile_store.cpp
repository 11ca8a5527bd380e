/*
 * Reads and writes the profile through settings keys made by two opener functions: one for the
 * program's own key, one for the DJ program's home folder. Each value passes a type check, so a
 * value of the wrong kind or an overlong text becomes empty instead of failing the load, and
 * overlong texts are collected as messages for the caller. The password is sealed by the key-file
 * protection when stored. It is read back from either its sealed byte form or the older Base64
 * text. Free functions supply the first-run defaults and the platform folders they use.
 */
#include "profile_store.h"

#include "service_settings.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A key whose backing store reports an access or format error is treated as absent by both the
// load and the save.
bool opened(const QSettings& key)
{
    return key.status() == QSettings::NoError;
}

// A value of another type than the one expected counts as missing. The registry keeps types; an INI
// file keeps texts, binary values in their @ByteArray form and, for hand-edited lines, lists. A text
// longer than any the program stores counts as missing too, and is told.
QString readString(const QSettings& key, const char* name, QStringList& refused)
{
    const QVariant v = key.value(name);
    if (v.metaType().id() != QMetaType::QString)
        return {};
    QString text = v.toString();
    // For example, a 4,096-character folder is kept, while a 4,097-character one is dropped and
    // reported.
    if (text.size() <= ProfileStore::maxValueCharacters)
        return text;
    refused << QString("The stored value \"%1\" is %2 characters long, more than the %3 a value may hold, so it "
                       "was read as empty.")
                   .arg(QString::fromLatin1(name))
                   .arg(text.size())
                   .arg(ProfileStore::maxValueCharacters);
    return {};
}

// Integer types count as set when non-zero. Text must be an optionally signed run of one to ten
// digits whose value is non-zero and fits the 32-bit signed or unsigned range; a bool value or the
// text "true" reads as false.
bool readFlag(const QSettings& key, const char* name)
{
    const QVariant v = key.value(name);
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toLongLong() != 0;
    case QMetaType::QString: {
        static const QRegularExpression integer(R"(^[+-]?\d{1,10}$)");
        const QString text = v.toString().trimmed();
        if (!integer.match(text).hasMatch())
            return false;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        // For example, "-1" reads as true, while "4294967296" passes the ten-digit pattern but
        // exceeds UINT32_MAX and reads as false.
        return ok && n != 0 && n >= INT32_MIN && n <= UINT32_MAX;
    }
    default:
        return false;
    }
}

}  // namespace

QString usersFolder()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("c:\\Users");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("/Users");
#else
    return QStringLiteral("/home");
#endif
}

QString roamingDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quorvel";
}

QString defaultMusicDatabase()
{
    return QDir::toNativeSeparators(roamingDataFolder() + "/qvmusic.db");
}

// The profile key is per user under the program's organization and name, while the second key is
// per user under the DJ program's organization only.
ProfileStore::ProfileStore()
    : ProfileStore(
          [] {
              return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Quorvel", "Tandrel");
          },
          [] { return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "VirtualDJ"); },
          PasswordProtection::defaultKeyFile())
{
}

ProfileStore::ProfileStore(KeyOpener profileKey, KeyOpener virtualDjKey, QString passwordKeyFile)
    : profileKey_(std::move(profileKey)),
      virtualDjKey_(std::move(virtualDjKey)),
      protection_(std::move(passwordKeyFile))
{
}

// When the program's key cannot be opened, the profile is left as it was. Otherwise each stored
// field is overwritten, and is empty where missing. A non-empty DJ home folder then sets three
// paths and replaces the playlist read just before.
QStringList ProfileStore::getProfile(Tprofile& p) const
{
    QStringList refused;
    if (auto key = profileKey_(); key && opened(*key)) {
        p.path = readString(*key, "path", refused);
        p.user = readString(*key, "user", refused);
        p.domain = readString(*key, "domain", refused);
        p.folder = readString(*key, "folder", refused);

        const QVariant pw = key->value("password");
        std::optional<QString> password;
        // A byte value is taken as the sealed form and a text value as the earlier Base64 form. An
        // unreadable seal or bad Base64 leaves the password empty without a message.
        if (pw.metaType().id() == QMetaType::QByteArray) {
            const QByteArray sealed = pw.toByteArray();
            // The bound is 4 × 4,096 + 256 = 16,640 bytes, more than a 4,096-character password
            // plus the header and MAC can need.
            if (sealed.size() <= maxSealedPasswordBytes)
                password = protection_.unprotect(sealed);
            else
                refused << QString("The stored value \"password\" is %1 bytes long, more than the %2 a sealed "
                                   "password may hold, so it was read as empty.")
                               .arg(sealed.size())
                               .arg(maxSealedPasswordBytes);
        } else if (const QString earlier = readString(*key, "password", refused); !earlier.isEmpty()) {
            password = PasswordProtection::legacyDecode(earlier);
        }
        p.password = password.value_or(QString());

        p.musicdb = readString(*key, "musicdb", refused);
        p.playlist = readString(*key, "playlist", refused);
        p.lastName = readString(*key, "lastName", refused);
        p.firstName = readString(*key, "firstName", refused);
        p.company = readString(*key, "company", refused);
        p.access = readString(*key, "access", refused);
        p.use_vdj = readFlag(*key, "use_vdj");
        p.write_m3u8 = readFlag(*key, "write_m3u8");
        p.write_rekordbox = readFlag(*key, "write_rekordbox");
    }

    if (auto vdj = virtualDjKey_(); vdj && opened(*vdj)) {
        // Read through readString, so an overlong home folder is reported and ignored like any
        // other value.
        const QString home = readString(*vdj, "HomeFolder", refused);
        if (!home.isEmpty()) {
            // Paths join with the platform separator: on Linux, a home of /h gives
            // /h/database.xml, /h/MyLists and /h/history.
            const QString sep = QDir::separator();
            p.folder_vdj = home + sep + "database.xml";
            p.playlist = home + sep + "MyLists";
            p.history_vdj = home + sep + "history";
        }
    }
    return refused;
}

// Writes nothing when the key cannot be opened or is read-only. Flags are stored as 1 or 0, which
// readFlag reads back. The DJ database path and history folder are never written.
void ProfileStore::saveProfile(const Tprofile& p) const
{
    auto key = profileKey_();
    if (!key || !opened(*key) || !key->isWritable())
        return;
    key->setValue("path", p.path);
    key->setValue("user", p.user);
    key->setValue("domain", p.domain);
    key->setValue("folder", p.folder);
    // Sealing may create the key file on the first save.
    const QByteArray sealed = protection_.protect(p.password);
    if (!sealed.isEmpty())
        key->setValue("password", sealed);
    else
        // Without a key the password cannot be kept safely; an older clear form must not outlive it.
        key->remove("password");
    key->setValue("musicdb", p.musicdb);
    key->setValue("playlist", p.playlist);
    key->setValue("use_vdj", p.use_vdj ? 1 : 0);
    key->setValue("write_m3u8", p.write_m3u8 ? 1 : 0);
    key->setValue("write_rekordbox", p.write_rekordbox ? 1 : 0);
    key->setValue("firstName", p.firstName);
    key->setValue("lastName", p.lastName);
    key->setValue("company", p.company);
    key->setValue("access", p.access);
    key->setValue("version", QString::fromLatin1(version));
    // Pushes the values to storage now instead of waiting for the settings object to be destroyed.
    key->sync();
}

// Counts characters, so exactly ten is not enough. The first-run path "/index.nsf/login.html/" has
// 22 and passes, while the domain must pass on its own.
bool storedSignIn(const Tprofile& p)
{
    return p.path.size() > 10 && p.domain.size() > 10;
}

// Clears the sign-in and name fields and points the music folder and database at platform
// defaults. The playlist, the two DJ-program paths and the two write flags keep their values.
void applyFirstRunDefaults(Tprofile& p, const ServiceSettings& settings)
{
    p.user.clear();
    p.password.clear();
    p.path = QStringLiteral("/index.nsf/login.html/");
    p.domain = settings.defaultDomain;
    p.folder = usersFolder();
    p.use_vdj = false;
    p.firstName.clear();
    p.lastName.clear();
    p.access = QStringLiteral("none");
    p.company.clear();
    p.musicdb = defaultMusicDatabase();
}

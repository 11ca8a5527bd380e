/*
 * Seals and opens the stored password with libsodium's secret box, keyed by a random key kept in a
 * per-user file, and converts the earlier Base64 text form. readKey finds or makes that key:
 * protect asks it to create one when the file is missing or damaged, while unprotect only reads,
 * so opening a value never writes to disk. A sealed value is one format byte, a fresh random
 * nonce, then the authenticated ciphertext. Each failure path shown returns an empty array or
 * nullopt. strictUtf8 is the last step of both decoders, so malformed bytes never become a
 * password.
 */
#include "password_protection.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leading byte of every sealed value; unprotect refuses values that begin with any other byte.
constexpr char formatVersion = 1;

// sodium_init runs once per process through the function-local static, and a failed start is
// remembered so readKey gives up at once.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// True only for a regular file of exactly the key length; a truncated, oversized or non-regular
// file counts as damaged.
bool holdsOneKey(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == crypto_secretbox_KEYBYTES;
}

}  // namespace

// Checking the error flag after decoding turns any malformed sequence into nullopt instead of a
// text with replacement characters.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

PasswordProtection::PasswordProtection(QString keyFile) : keyFile_(std::move(keyFile)) {}

QString PasswordProtection::defaultKeyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quorvel/Tandrel.key";
}

// With create false, only an existing file holding exactly one key is accepted. With create true,
// a file of the wrong size or kind is renamed aside with a UTC timestamp suffix and a new random
// key is written. If the rename fails, nothing is returned.
std::optional<QByteArray> PasswordProtection::readKey(bool create) const
{
    if (!sodiumReady() || keyFile_.isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(keyFile_);
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');

    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && create && !holdsOneKey(fd)) {
        // A damaged key can never open anything again; kept as it is, it would make every store drop the
        // password. It is set aside, not deleted, in case someone wants to look at it.
        ::close(fd);
        fd = -1;
        const QByteArray aside =
            name + ".damaged-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmsszzz").toLatin1();
        if (::rename(name.constData(), aside.constData()) != 0)
            return std::nullopt;
    }
    // Reached when no file existed, or when the damaged one was just moved away.
    if (fd < 0 && create) {
        QDir().mkpath(QFileInfo(keyFile_).absolutePath());
        // O_EXCL: two starts racing must not both write a key; the loser reads the winner's.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            randombytes_buf(key.data(), static_cast<size_t>(key.size()));
            const bool written =
                ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size() && ::fsync(fd) == 0;
            ::close(fd);
            // A key that was not fully written and flushed is removed, so no later read meets a
            // short file.
            if (!written) {
                ::unlink(name.constData());
                return std::nullopt;
            }
            return key;
        }
        // Any creation failure falls back to reading whatever file is at the path now.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return std::nullopt;
    // The second one-byte read must hit end of file. With the 32-byte libsodium key, a 33-byte
    // file gives n = 32 and more = 1, so it is refused, as is a short read.
    const ssize_t n = ::read(fd, key.data(), static_cast<size_t>(key.size()));
    char extra;
    const ssize_t more = ::read(fd, &extra, 1);
    ::close(fd);
    if (n != key.size() || more != 0)
        return std::nullopt;
    return key;
}

// Returns empty only when no key can be had. Each call draws a new nonce, so sealing the same
// password twice gives different bytes. For example, a 5-byte UTF-8 password gives 1 + 24 + 16 + 5
// = 46 bytes.
QByteArray PasswordProtection::protect(const QString& password) const
{
    const std::optional<QByteArray> key = readKey(true);
    if (!key)
        return {};
    const QByteArray plain = password.toUtf8();
    QByteArray sealed(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = formatVersion;
    unsigned char* nonce = out + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The MAC and the ciphertext are written directly after the nonce, which is the layout
    // unprotect expects.
    crypto_secretbox_easy(
        nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()), nonce, reinterpret_cast<const unsigned char*>(key->constData()));
    return sealed;
}

// Checks the format byte and the minimum length before touching the key file, and never creates a
// key, so a missing key leaves the value unreadable instead of replacing the key.
std::optional<QString> PasswordProtection::unprotect(const QByteArray& sealed) const
{
    constexpr qsizetype header = 1 + crypto_secretbox_NONCEBYTES;
    if (sealed.size() < header + static_cast<qsizetype>(crypto_secretbox_MACBYTES) || sealed[0] != formatVersion)
        return std::nullopt;
    const std::optional<QByteArray> key = readKey(false);
    if (!key)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The plaintext length is the total less the header and the MAC, and the length check above
    // keeps it from going negative. For example, 46 bytes gives 46 - 25 - 16 = 5.
    QByteArray plain(sealed.size() - header - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    // Authentication fails on any altered byte or on a different key, and that gives nullopt.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + header,
                                   static_cast<unsigned long long>(sealed.size() - header), in + 1,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0)
        return std::nullopt;
    return strictUtf8(plain);
}

// Breaks fall after each full 76-character run but never at the end. For example, 100 Base64
// characters become 76, then CR LF, then 24.
QString PasswordProtection::legacyEncode(const QString& password)
{
    const QByteArray b64 = password.toUtf8().toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            out += "\r\n";
        out += b64.mid(i, 76);
    }
    return QString::fromLatin1(out);
}

// Strips every CR and LF, not only those the encoder adds, then decodes standard Base64 and aborts
// on bad characters. Characters outside Latin-1 become '?' and fail that decoding.
std::optional<QString> PasswordProtection::legacyDecode(const QString& text)
{
    QByteArray b64 = text.toLatin1();
    b64.replace("\r", "").replace("\n", "");
    auto decoded =
        QByteArray::fromBase64Encoding(b64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return strictUtf8(*decoded);
}

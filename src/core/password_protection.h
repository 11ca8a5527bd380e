#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Keeps the stored password readable only by the same user on the same machine: it is sealed with a
// random key in a file only that user may read. The sealed form is a version byte, the nonce and the
// ciphertext.
class PasswordProtection {
public:
    explicit PasswordProtection(QString keyFile);

    // The default key file beside the profile.
    static QString defaultKeyFile();

    // Empty when no key could be read or created.
    QByteArray protect(const QString& password) const;
    // nullopt when the value is not ours, was tampered with, or the key is unreadable.
    std::optional<QString> unprotect(const QByteArray& sealed) const;

    // The earlier string form: Base64 of the UTF-8 bytes, with a CR LF after every 76 characters.
    static QString legacyEncode(const QString& password);
    static std::optional<QString> legacyDecode(const QString& text);

private:
    std::optional<QByteArray> readKey(bool create) const;

    QString keyFile_;
};

// Decodes strict UTF-8; nullopt for malformed bytes.
std::optional<QString> strictUtf8(const QByteArray& bytes);

#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Installation settings of the service client. They come with the installation, never from the code:
// an empty value means the installation did not name it.
struct ServiceSettings {
    QString loginHost;
    QString publicSite;
    QString communityPage;
    QString defaultDomain;
    QString accountUser;
    QString accountPassword;
    QString caCertificates;  // optional PEM file of extra trusted certificate authorities
    QString sourceFile;      // the service.ini the values came from; empty when none was found

    // How many songs Sync Quorvel and Sync Music keep on their way to the service at once. Optional.
    static constexpr int defaultSyncRequestsInFlight = 6;
    static constexpr int mostSyncRequestsInFlight = 16;
    int syncRequestsInFlight = defaultSyncRequestsInFlight;
    // What is wrong with each optional value the file gives but the program cannot use, naming its key
    // and the default used instead.
    QStringList unusableValues;
    // Why the file, or a value every installation must name, was refused: a file too large to be a
    // service.ini is not read at all, and a value too long to be one is left empty. Each names the key.
    // The start-up problem tells them in place of the key's "missing".
    QStringList refusedValues;
    QStringList refusedKeys;  // the required keys whose values were refused

    // A real service.ini is under 1 KB and its values are host names, addresses and a password: these
    // bounds only keep a wrong or hostile file from being taken in whole.
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    static constexpr int maxValueCharacters = 4096;

    // The places searched, first found wins: the user's config folder, each system config folder,
    // then beside the executable.
    static QStringList searchPaths();
    static ServiceSettings load();
    static ServiceSettings loadFrom(const QString& iniFile);

    // The keys every installation must name and this one leaves empty, in the order of the file; a key
    // whose value was refused counts as missing.
    QStringList missingKeys() const;
    // The missing keys the file does not name at all, leaving out those whose values were refused.
    QStringList unnamedKeys() const;
    // Empty when the settings can serve the program; otherwise what to tell the user at start: the
    // files looked for, the keys missing, the values refused, and a defaultDomain too short for a first start to settle
    // (with 10 characters or fewer every start would take the profile for a first one and reset it).
    QString startUpProblem() const;
    // Empty when every optional value could be used; otherwise what to tell the user at start: the file
    // and, for each value it could not use, what it must be and what is used instead. Unlike a start-up
    // problem, the program works as usual.
    QString unusableValuesNote() const;
};

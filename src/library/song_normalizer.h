#pragma once

#include <QString>
#include <QStringList>

// A song's artist and title as they read once the differences people make when they type them are taken
// out: a client on a phone writes "Beyonce" for "Beyoncé", "Dont Stop Believin" for "Don't Stop
// Believin'", "The Killers" for "Killers", "Uptown Funk feat. Bruno Mars", "Shout (Remastered 2009)".
// Two songs whose normalised artist and title are equal are the same song for a request; the version
// words and the featured artists set aside say which recording it is, and the removed parts say why the
// two matched, in words.
struct NormalizedSong {
    QString artist;            // the main artist, normalised
    QString title;             // without featured artists and version words, normalised
    QStringList artists;       // the artists of a list "A & B", "A, B", "A and B", each normalised
    QStringList featured;      // featured artists, from either field, normalised
    QStringList versionWords;  // "remastered 2009", "radio edit", ... normalised, in the order found
    QStringList removed;       // what was taken out, as written: "feat. Bruno Mars", "(Remastered 2009)"
};

// One text, normalised: Unicode case folding; accents removed (compatibility decomposition, combining marks
// dropped); curly quotes, apostrophes and dashes made plain and then, with all other punctuation, removed;
// "&" and "+" read as "and"; runs of white space made one space; no space at either end.
QString normalizedText(const QString& text);

// Artist and title normalised as a pair: besides normalizedText, a leading "The " is dropped from both;
// "feat.", "ft.", "featuring" (and in the artist also "with") and what follows are taken out of both, a
// featured artist in the title going to `featured`; bracketed or dashed version words ("(Remastered 2009)",
// "- Radio Edit", "[Clean]", "(Live)") are set aside into `versionWords`.
NormalizedSong normalizedSong(const QString& artist, const QString& title);

#include "song_normalizer.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

bool isApostrophe(char16_t c)
{
    // Apostrophes and dots join what they stand in: "Don't" is "dont", "R.E.M." is "rem".
    return c == u'\'' || c == u'\u2019' || c == u'\u2018' || c == u'\u02bc' || c == u'`' || c == u'\u00b4' || c == u'.';
}

bool isMark(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// Curly quotes and dashes as typed on a phone, made plain, so that brackets, "feat." and " - " are found
// in them as in plain text.
QString plainPunctuation(QString text)
{
    for (QChar& c : text) {
        switch (c.unicode()) {
        case u'\u2018':
        case u'\u2019':
        case u'\u02bc':
            c = u'\'';
            break;
        case u'\u201c':
        case u'\u201d':
        case u'\u201e':
            c = u'"';
            break;
        case u'\u2010':
        case u'\u2011':
        case u'\u2012':
        case u'\u2013':
        case u'\u2014':
        case u'\u2015':
        case u'\u2212':
            c = u'-';
            break;
        default:
            break;
        }
    }
    return text;
}

// Words that name a recording rather than a song. A bracketed or dashed part holding one of them is set
// aside for the comparison.
bool namesAVersion(const QString& normalized)
{
    static const QRegularExpression words(
        "\\b(remaster(ed)?|remix(ed)?|mix|edit|clean|explicit|dirty|live|version|extended|acoustic|instrumental|"
        "mono|stereo|unplugged|bootleg|dub|vip|rework|demo|radio|single|remake)\\b");
    return words.match(normalized).hasMatch();
}

// "feat.", "ft.", "featuring" (and where `withToo`, "with") followed by a name; the name is captured.
const QRegularExpression& featuring(bool withToo)
{
    static const QRegularExpression feat("(?:^|\\s)(?:feat\\.?|ft\\.?|featuring)\\s+(.+)$",
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression featOrWith("(?:^|\\s)(?:feat\\.?|ft\\.?|featuring|with)\\s+(.+)$",
                                               QRegularExpression::CaseInsensitiveOption);
    return withToo ? featOrWith : feat;
}

QString withoutLeadingThe(const QString& normalized)
{
    return normalized.startsWith(QLatin1String("the ")) ? normalized.mid(4) : normalized;
}

// Takes "feat. X" and what follows out of `text` (already free of brackets that hold it), noting X.
QString takeFeatured(const QString& text, bool withToo, NormalizedSong& song)
{
    // Most texts hold none of the words; the search for them alone is far cheaper than the expression.
    if (!text.contains(QLatin1String("ft"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("feat"), Qt::CaseInsensitive) &&
        !(withToo && text.contains(QLatin1String("with"), Qt::CaseInsensitive)))
        return text;
    const QRegularExpressionMatch found = featuring(withToo).match(text);
    if (!found.hasMatch())
        return text;
    song.featured << normalizedText(found.captured(1));
    song.removed << found.captured(0).trimmed();
    return text.left(found.capturedStart(0));
}

// Sets aside the bracketed parts of a title that name featured artists or a version; others stay ("(I Can't
// Get No) Satisfaction").
QString takeBracketed(const QString& title, NormalizedSong& song)
{
    if (!title.contains(u'(') && !title.contains(u'['))
        return title;
    static const QRegularExpression bracketed("\\(([^()]*)\\)|\\[([^\\[\\]]*)\\]");
    QString kept;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = bracketed.globalMatch(title);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString inner = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        const QRegularExpressionMatch feat = featuring(true).match(inner.trimmed());
        bool taken = false;
        if (feat.hasMatch() && feat.capturedStart(0) == 0) {
            song.featured << normalizedText(feat.captured(1));
            taken = true;
        } else if (namesAVersion(normalizedText(inner))) {
            song.versionWords << normalizedText(inner);
            taken = true;
        }
        if (taken) {
            song.removed << m.captured(0);
            kept += title.mid(from, m.capturedStart(0) - from);
            from = m.capturedEnd(0);
        }
    }
    kept += title.mid(from);
    return kept;
}

// Sets aside a dashed ending that names a version: "Song - Radio Edit", "Song - Remastered 2009".
QString takeDashedVersion(const QString& title, NormalizedSong& song)
{
    const qsizetype dash = title.lastIndexOf(QLatin1String(" - "));
    if (dash <= 0)
        return title;
    const QString tail = title.mid(dash + 3);
    if (!namesAVersion(normalizedText(tail)))
        return title;
    song.versionWords << normalizedText(tail);
    song.removed << title.mid(dash + 1).trimmed();
    return title.left(dash);
}

// The artists of a list as written: "A & B", "A, B", "A and B", "A + B", "A x B", "A vs. B".
QStringList artistList(const QString& artist)
{
    static const QRegularExpression separators("\\s*(?:,|&|\\+)\\s*|\\s+(?:and|x|vs\\.?)\\s+",
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList artists;
    const bool list = artist.contains(u',') || artist.contains(u'&') || artist.contains(u'+') ||
                      artist.contains(QLatin1String(" and "), Qt::CaseInsensitive) ||
                      artist.contains(QLatin1String(" x "), Qt::CaseInsensitive) ||
                      artist.contains(QLatin1String(" vs"), Qt::CaseInsensitive);
    if (!list) {
        if (const QString name = withoutLeadingThe(normalizedText(artist)); !name.isEmpty())
            artists << name;
        return artists;
    }
    for (const QString& part : artist.split(separators, Qt::SkipEmptyParts))
        if (const QString name = withoutLeadingThe(normalizedText(part)); !name.isEmpty())
            artists << name;
    return artists;
}

}  // namespace

QString normalizedText(const QString& text)
{
    // Most tags are plain ASCII, which folds to lower case and decomposes to itself; a library of tens of
    // thousands of titles is normalised in a fraction of the time that way.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString decomposed;
    if (ascii) {
        decomposed = text.toLower();
    } else {
        // Qt folds one character to one; the full folding of ß (and its capital) to "ss" is added by hand.
        QString folded = text.toCaseFolded();
        folded.replace(QChar(0x00df), QLatin1String("ss")).replace(QChar(0x1e9e), QLatin1String("ss"));
        decomposed = folded.normalized(QString::NormalizationForm_KD);
    }
    QString out;
    out.reserve(decomposed.size());
    bool space = true;  // no space at the start
    const auto addSpace = [&] {
        if (!space)
            out += u' ';
        space = true;
    };
    for (const QChar c : decomposed) {
        if (isMark(c) || isApostrophe(c.unicode()))
            continue;
        if (c == u'&' || c == u'+') {
            addSpace();
            out += QLatin1String("and");
            space = false;
            addSpace();
        } else if (c.isLetterOrNumber()) {
            out += c;
            space = false;
        } else {
            addSpace();
        }
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

NormalizedSong normalizedSong(const QString& artist, const QString& title)
{
    NormalizedSong song;
    QString a = plainPunctuation(artist).simplified();
    QString t = plainPunctuation(title).simplified();

    t = takeBracketed(t, song);
    t = takeFeatured(t.simplified(), false, song);
    t = takeDashedVersion(t.simplified(), song);
    // "Artist (feat. X)" as well as "Artist feat. X".
    a = takeBracketed(a, song);
    a = takeFeatured(a.simplified(), true, song);

    song.artist = withoutLeadingThe(normalizedText(a));
    song.title = withoutLeadingThe(normalizedText(t));
    song.artists = artistList(a);
    return song;
}

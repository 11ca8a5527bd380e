/*
 * Remembers what the two sync runs already sent so that a later run can leave it out. Sync Quorvel
 * rows go into the music database as a SHA-256 of account and request body, noted through
 * SentSongs::sent and written by flush. Sync Music files go into a JSON file as size, times and
 * account hash: read by load, updated by toSend and sent, written by save.
 */
#include "sync_memory.h"

#include "song_repository.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <unordered_map>

QByteArray syncAccountHash(const SyncAccount& account)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(account.endpoint.toUtf8());
    // A separator no address or user contains, so that ("ab", "c") and ("a", "bc") differ.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(account.user.toUtf8());
    return hash.result();
}

QByteArray syncSentHash(const SyncAccount& account, const QByteArray& body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(syncAccountHash(account));
    hash.addData(body);
    return hash.result();
}

// ---- Sync Quorvel ---------------------------------------------------------------------------------

SentSongs::~SentSongs() = default;

std::vector<Tsong> SentSongs::toSend(std::vector<Tsong> rows, const SyncAccount& account, SyncScope scope)
{
    unchanged_ = 0;
    // Everything returns the rows untouched without reading the database, and unchanged() then
    // reports 0.
    if (scope == SyncScope::Everything)
        return rows;
    const std::unordered_map<std::int64_t, QByteArray> sent = database_.sentSongHashes();
    if (sent.empty())
        return rows;
    // The account part is hashed once here instead of per row; the loop below hashes it with each
    // row's body, the same value syncSentHash gives.
    const QByteArray to = syncAccountHash(account);
    std::vector<Tsong> changed;
    changed.reserve(rows.size());
    for (Tsong& row : rows) {
        const auto found = sent.find(row.id);
        if (found != sent.end()) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(to);
            hash.addData(syncSongBody(row));
            // Another account or any changed field in the body gives another hash, so the row is
            // sent; rows never remembered are sent too.
            if (hash.result() == found->second) {
                ++unchanged_;
                continue;
            }
        }
        changed.push_back(std::move(row));
    }
    return changed;
}

void SentSongs::sent(const Tsong& row, const SyncAccount& to)
{
    pending_.emplace_back(row.id, syncSentHash(to, syncSongBody(row)));
    if (pending_.size() >= batch)
        flush();
}

void SentSongs::flush()
{
    if (pending_.empty())
        return;
    // If this throws, clear is not reached, so the notes stay pending and a later flush writes
    // them again.
    database_.rememberSentSongs(pending_);
    pending_.clear();
}

// ---- Sync Music -----------------------------------------------------------------------------------

namespace {

constexpr const char* fileFormat = "Quorvel Tandrel: files sent by Sync Music";
constexpr int fileVersion = 2;

// Whether `path` lies in `folder` or below it.
bool under(const QString& path, const QString& folder)
{
    // An empty folder matches no path, so toSend then forgets nothing.
    if (folder.isEmpty())
        return false;
    // The trailing slash keeps siblings out: with folder "/music", "/music/a.mp3" is under it and
    // "/music2/a.mp3" is not.
    const QString head = folder.endsWith('/') ? folder : folder + '/';
    return path.startsWith(head);
}

}  // namespace

QString SentFiles::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/sync-music-sent.json";
}

void SentFiles::load()
{
    files_.clear();
    damaged_ = false;
    QFile file(file_);
    // A missing file is a first run, not damage: nothing is remembered and damaged() stays false.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        damaged_ = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    const auto json = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    QHash<QString, Entry> read;
    // Any surprise in the file means it cannot be trusted as a whole.
    const bool whole = [&] {
        if (json.is_discarded() || !json.is_object() || json.value("format", "") != fileFormat ||
            json.value("version", 0) != fileVersion || !json.contains("files") || !json["files"].is_array())
            return false;
        for (const auto& item : json["files"]) {
            // Each entry is [path, size, modifiedNs, changedNs, account hash in hex], the order
            // save writes them in.
            if (!item.is_array() || item.size() != 5 || !item[0].is_string() || !item[1].is_number_integer() ||
                !item[2].is_number_integer() || !item[3].is_number_integer() || !item[4].is_string())
                return false;
            const QByteArray account = QByteArray::fromHex(QByteArray::fromStdString(item[4].get<std::string>()));
            // The hash must decode to exactly the SHA-256 length; anything else counts the whole
            // file as damaged.
            if (account.size() != QCryptographicHash::hashLength(QCryptographicHash::Sha256))
                return false;
            read.insert(
                QString::fromStdString(item[0].get<std::string>()),
                Entry{item[1].get<std::int64_t>(), item[2].get<std::int64_t>(), item[3].get<std::int64_t>(), account});
        }
        return true;
    }();
    // Entries are gathered in read and moved in only when every one passed, so one bad entry
    // leaves nothing remembered.
    if (whole)
        files_ = std::move(read);
    else
        damaged_ = true;
}

QStringList SentFiles::toSend(const QStringList& found, const QString& folder, const SyncAccount& account,
                              SyncScope scope)
{
    unchanged_ = 0;
    QSet<QString> present(found.begin(), found.end());
    for (auto it = files_.begin(); it != files_.end();)
        it = under(it.key(), folder) && !present.contains(it.key()) ? files_.erase(it) : std::next(it);
    if (scope == SyncScope::Everything)
        return found;
    const QByteArray to = syncAccountHash(account);
    QStringList changed;
    for (const QString& path : found) {
        const auto remembered = files_.constFind(path);
        if (remembered != files_.cend() && remembered->account == to) {
            // A file whose stamp cannot be read now is sent again.
            const std::optional<FileStamp> now = FileStamp::of(path);
            if (now && now->size == remembered->size && now->modifiedNs == remembered->modifiedNs &&
                now->changedNs == remembered->changedNs) {
                ++unchanged_;
                continue;
            }
        }
        changed << path;
    }
    return changed;
}

void SentFiles::sent(const QString& path, const std::optional<FileStamp>& after, const SyncAccount& to)
{
    if (!after) {
        // Without a stamp there is nothing to compare next run, so any older entry is dropped and
        // the file will be sent again.
        files_.remove(path);
        return;
    }
    files_.insert(path, Entry{after->size, after->modifiedNs, after->changedNs, syncAccountHash(to)});
}

bool SentFiles::save() const
{
    nlohmann::json list = nlohmann::json::array();
    for (auto it = files_.cbegin(); it != files_.cend(); ++it)
        list.push_back(
            {it.key().toStdString(), it->size, it->modifiedNs, it->changedNs, it->account.toHex().toStdString()});
    const nlohmann::json json = {{"format", fileFormat}, {"version", fileVersion}, {"files", std::move(list)}};
    // A path that is not valid Unicode is written changed: it will not match, and the file is sent again.
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Creates the data folder on the first save; QSaveFile writes a temporary file and commit puts
    // it in place of file_, returning false if writing failed.
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSaveFile file(file_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

/*
 * Upload Played List in two halves. prepareUpload, on the user-interface thread, asks the DJ,
 * takes the day from the event start and fills a PlayedListUpload from the profile;
 * uploadPlayedList reads that day's history file and posts its songs, catching every exception
 * into an UploadOutcome; tell then shows the outcome to the DJ.
 */
#include "history_upload.h"

#include "m3u.h"
#include "outbox.h"
#include "prompts.h"
#include "service_commands.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

QDate eventStartDate(const QString& start)
{
    const QString text = start.trimmed();
    if (text.isEmpty())
        throw std::invalid_argument("No event is picked: the event start is empty.");
    // Only the date is used, so only the date decides. What follows it is not read: the event details
    // keep 20 characters of the start, which cuts an evening time with seconds ("7:00:00 P"), and a
    // time the upload does not use must not refuse the event.
    static const QRegularExpression date(R"(^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})(?:\s|$))");
    // "8/5/2024 7:00:00 P" matches and gives 5 August 2024; "8/5/2024x" does not match;
    // "13/1/2024" matches but gives an invalid QDate and throws.
    const QRegularExpressionMatch m = date.match(text);
    const QDate day =
        m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()) : QDate();
    if (!day.isValid())
        throw std::invalid_argument(
            QString("\"%1\" is not a valid event start: a date month/day/year is expected, such as 8/5/2024 7:00 PM.")
                .arg(start)
                .toStdString());
    return day;
}

std::optional<PlayedListUpload> prepareUpload(Prompts& prompts, const QString& eventStart, const QString& eventUnid,
                                              const Tprofile& profile)
{
    // The question comes first, so a No returns nothing even for a start that cannot be read.
    if (!prompts.confirm("Upload Virtual DJ Play History for this event?"))
        return std::nullopt;
    const QDate day = eventStartDate(eventStart);
    // Brace order follows the struct's fields; eventName and outbox keep their defaults here.
    PlayedListUpload upload{day,          profile.history_vdj, eventUnid,       profile.domain,
                            profile.path, profile.user,        profile.password};
    prompts.inform(upload.historyFile());
    return upload;
}

QString PlayedListUpload::historyFile() const
{
    return Tm3u(day, historyFolder).fullFile;
}

void UploadOutcome::tell(Prompts& prompts) const
{
    // Both messages can be shown: an unread history and then a queued list.
    if (!historyRead)
        prompts.inform("We were unable to locate a playlist for this event.");
    if (!failure)
        return;
    // Rethrown to learn its type: QueuedForLater is shown as a message, and any other exception
    // leaves tell for the caller's handler.
    try {
        std::rethrow_exception(failure);
    } catch (const QueuedForLater& kept) {
        prompts.inform(QString::fromUtf8(kept.what()));
    }
}

UploadOutcome uploadPlayedList(const PlayedListUpload& upload, std::chrono::milliseconds timeout)
{
    UploadOutcome outcome;
    try {
        Tm3u history(upload.day, upload.historyFolder);
        const HistoryRead read = history.read();
        // Too many songs stops before anything is posted, while a failed read still posts what was
        // read.
        if (read == HistoryRead::tooManySongs)
            throw std::runtime_error(QString("The play history %1 holds more than %2 songs, more than a day's; "
                                             "nothing was uploaded.")
                                         .arg(QDir::toNativeSeparators(history.fullFile))
                                         .arg(maxHistorySongs)
                                         .toStdString());
        outcome.historyRead = read != HistoryRead::failed;
        try {
            resultOf(savePlaylist(upload.domain, upload.path, upload.user, upload.password, upload.eventUnid,
                                  history.songs, timeout));
        } catch (const ServiceError&) {
            // Without an outbox the service error reaches failure unchanged.
            if (!upload.outbox)
                throw;
            QueuedRequest request;
            request.kind = "savePlaylist";
            request.endpoint = commandEndpoint(serviceUrl(upload.domain, upload.path));
            request.body = savePlaylistBody(upload.eventUnid, history.songs);
            request.user = upload.user;
            request.label = (upload.eventName.isEmpty() ? QString("Played list") : upload.eventName) + ", " +
                            serviceDate(upload.day);
            // The outbox's exception is rethrown and caught below, so it becomes the outcome's
            // failure.
            std::rethrow_exception(upload.outbox->keep(request, std::current_exception()));
        }
        // Reached only after the post succeeded.
        if (upload.outbox)
            upload.outbox->serviceAnswered();
    } catch (...) {
        // Every exception ends here, the too-many-songs error included; historyRead keeps what was
        // set before the throw.
        outcome.failure = std::current_exception();
    }
    return outcome;
}

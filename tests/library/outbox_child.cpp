// Queues requests into the outbox in a process of its own, for the test that kills it:
//   outbox_child DATABASE
// Prints "QUEUEING" once the first request is queued, then queues more until it is killed. Request n has
// the label "n" and a body of n repeated many times, so a request cut short is seen.
#include "song_repository.h"

#include <QString>

#include <cstdio>

QByteArray childBody(int n)
{
    return QByteArray::number(n).repeated(2000);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: outbox_child DATABASE\n");
        return 2;
    }
    SongRepository db;
    db.conMDBBeforeConnect(QString::fromLocal8Bit(argv[1]));
    db.openMusicDatabase();
    for (int n = 1;; ++n) {
        QueuedRequest r;
        r.kind = "savePlaylist";
        r.endpoint = "https://127.0.0.1:1/djs/demo.nsf/ajax?open";
        r.body = childBody(n);
        r.user = "demo";
        r.label = QString::number(n);
        db.queueRequest(r);
        if (n == 1) {
            std::printf("QUEUEING\n");
            std::fflush(stdout);
        }
    }
}

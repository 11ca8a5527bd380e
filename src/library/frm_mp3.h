#pragma once

#include <QWidget>

// The MP3 sync window: pushes the songs of the music folder to the service.
class TfrmMp3 : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMp3(QWidget* parent = nullptr);
};

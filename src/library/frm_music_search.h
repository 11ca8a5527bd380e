#pragma once

#include <QWidget>

// The local music database window.
class TfrmMusicSearch : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMusicSearch(QWidget* parent = nullptr);
};

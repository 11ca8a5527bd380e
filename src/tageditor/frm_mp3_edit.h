#pragma once

#include <QWidget>

// The tag editor of one MP3 file.
class TfrmMP3Edit : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMP3Edit(QWidget* parent = nullptr);
};

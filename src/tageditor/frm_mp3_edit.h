#pragma once

#include "tag_editor.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The tag editor of one MP3 file: its ID3v1 and ID3v2 texts on two pages, its bitrate and running
// time. The music database grid hands it the song; a save writes the file, the songs table's row and
// the service, then refreshes that grid.
class TfrmMP3Edit : public QWidget {
    Q_OBJECT
public:
    TfrmMP3Edit(SongRepository& songs, SongSender& sender, Prompts& prompts, QWidget* parent = nullptr);

    TagEditor& logic() { return editor_; }
    // The song the music grid handed over.
    void open(const Tsong& song);

    void FormActivate();
    void btnLoadTagClick();
    void btnSaveID3Click();
    void Button1Click();
    void Button2Click();
    void FormClose();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct PageFields {
        QLineEdit* title;
        QLineEdit* artist;
        QLineEdit* album;
        QLineEdit* year;
        QLineEdit* comment;
        QComboBox* genre;
        QLineEdit* track;
    };
    QWidget* makePage(const QString& name, const QString& group, const QString& prefix, PageFields& fields,
                      QPushButton* copy);
    static void showPage(const PageFields& fields, const TagPage& page);
    static TagPage readPage(const PageFields& fields);
    // The editor's texts into the controls, and what the user typed back into the editor.
    void showFields();
    void readFields();
    void setSending(bool sending);

    Prompts& prompts_;
    TagEditor editor_;

    QLineEdit* fldFilename_;
    QPushButton* btnLoadTag_;
    QPushButton* btnSaveID3_;
    QLabel* labelBitrate_;
    QLabel* labelPlaytime_;
    QLabel* labelStatus_;
    QTabWidget* pageTags_;
    QPushButton* Button1_;
    QPushButton* Button2_;
    PageFields v1_{};
    PageFields v2_{};
};

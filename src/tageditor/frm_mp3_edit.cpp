/*
 * Builds the tag editor window and moves texts back and forth between its controls and a
 * TagEditor, which does the reading, saving and sending. Nearly every handler follows the same
 * pattern: readFields copies the typed texts into the editor, one editor step runs, then
 * showFields copies the editor's state back into the controls; open() is the exception and shows
 * only the file name. Button clicks, window activation and close all run through guarded(prompts_,
 * ...). A save returns a future, and while it is pending setSending keeps Load and Save off and
 * the cursor busy.
 */
#include "frm_mp3_edit.h"

#include "error_guard.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* caption(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// Qt::Window makes this a top-level window even when it has a parent.
TfrmMP3Edit::TfrmMP3Edit(SongRepository& songs, SongSender& sender, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), prompts_(prompts), editor_(songs, sender, prompts)
{
    setObjectName("frmMP3Edit");
    setWindowTitle("Tag Editor");
    resize(835, 446);

    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    QLabel* labelSong = caption("Song:", Panel1, "labelSong");
    fldFilename_ = new QLineEdit(Panel1);
    fldFilename_->setObjectName("fldFilename");
    // The file name comes only from open() and the editor; readFields never reads it back.
    fldFilename_->setReadOnly(true);
    labelSong->setBuddy(fldFilename_);
    fldFilename_->setAccessibleName("Song:");
    btnLoadTag_ = new QPushButton("Load Tags", Panel1);
    btnLoadTag_->setObjectName("btnLoadTag");
    btnSaveID3_ = new QPushButton("Save Tags", Panel1);
    btnSaveID3_->setObjectName("btnSaveID3");
    // Save starts off; only showFields and setSending turn it on, from editor_.saveEnabled().
    btnSaveID3_->setEnabled(false);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 6, 8, 6);
    top->addWidget(labelSong);
    top->addWidget(fldFilename_, 1);
    top->addWidget(btnLoadTag_);
    top->addWidget(btnSaveID3_);

    // The two value labels change with each file, so they carry no fixed accessible name: a screen
    // reader reads their text after the caption beside them.
    auto* info = new QHBoxLayout;
    info->setContentsMargins(8, 0, 8, 0);
    labelBitrate_ = new QLabel("--", this);
    labelBitrate_->setObjectName("labelBitrate");
    labelPlaytime_ = new QLabel("--", this);
    labelPlaytime_->setObjectName("labelPlaytime");
    // Plain text, so a value such as "<b>" is shown literally instead of being read as markup.
    labelBitrate_->setTextFormat(Qt::PlainText);
    labelPlaytime_->setTextFormat(Qt::PlainText);
    info->addWidget(caption("Bitrate:", this, "labelBitrateCaption"));
    info->addWidget(labelBitrate_);
    info->addSpacing(24);
    info->addWidget(caption("Running Time:", this, "labelPlaytimeCaption"));
    info->addWidget(labelPlaytime_);
    info->addStretch(1);
    // Why the file cannot be read or saved; empty when there is nothing to say. Its text changes, so it
    // has no fixed accessible name either.
    labelStatus_ = new QLabel(this);
    labelStatus_->setObjectName("labelStatus");
    labelStatus_->setTextFormat(Qt::PlainText);
    labelStatus_->setWordWrap(true);
    labelStatus_->setContentsMargins(8, 0, 8, 0);

    // Created without a parent; makePage moves each button onto its page.
    Button1_ = new QPushButton("Copy to ID3V2");
    Button1_->setObjectName("Button1");
    Button2_ = new QPushButton("Copy to ID3v1");
    Button2_->setObjectName("Button2");
    pageTags_ = new QTabWidget(this);
    pageTags_->setObjectName("pageTags");
    // Button1 ("Copy to ID3V2") sits on the ID3v1 page and Button2 on the ID3v2 page, so each
    // copies from the page it is on to the other one.
    pageTags_->addTab(makePage("pageID3v1", "ID3v1 Basics", "fld1", v1_, Button1_), "ID3v1");
    pageTags_->addTab(makePage("pageID3v2", "ID3v2 Basics", "fld2", v2_, Button2_), "ID3v2");
    // The window opens on the ID3v2 page.
    pageTags_->setCurrentIndex(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(Panel1);
    layout->addLayout(info);
    layout->addWidget(labelStatus_);
    layout->addWidget(pageTags_, 1);

    connect(btnLoadTag_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnLoadTagClick(); }); });
    connect(btnSaveID3_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { btnSaveID3Click(); }); });
    connect(Button1_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button1Click(); }); });
    connect(Button2_, &QPushButton::clicked, this, [this] { guarded(prompts_, [this] { Button2Click(); }); });
}

QWidget* TfrmMP3Edit::makePage(const QString& name, const QString& group, const QString& prefix, PageFields& fields,
                               QPushButton* copy)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* box = new QGroupBox(group, page);
    // Only the prefix "fld1" gives "groupID3v1"; any other prefix gives "groupID3v2".
    box->setObjectName(prefix == "fld1" ? "groupID3v1" : "groupID3v2");
    auto* form = new QFormLayout(box);
    // Each caption names its field, and the form makes it the field's buddy.
    const auto line = [&](const QString& caption) {
        auto* edit = new QLineEdit(box);
        // Object names join the prefix and the caption, for example "fld1Title" or "fld2Track".
        edit->setObjectName(prefix + caption);
        edit->setAccessibleName(caption);
        form->addRow(caption, edit);
        return edit;
    };
    fields.title = line("Title");
    fields.artist = line("Artist");
    fields.album = line("Album");
    fields.year = line("Year");
    fields.comment = line("Comment");
    fields.genre = new QComboBox(box);
    fields.genre->setObjectName(prefix + "Genre");
    fields.genre->setAccessibleName("Genre");
    fields.genre->setEditable(true);
    // What the user types stays a text of the field; it does not join the list.
    fields.genre->setInsertPolicy(QComboBox::NoInsert);
    fields.genre->addItems(editorGenres());
    fields.genre->setMaxVisibleItems(24);
    // No item is picked, so the edit text stays empty until showPage sets a genre.
    fields.genre->setCurrentIndex(-1);
    form->addRow("Genre", fields.genre);
    // Track is added after Genre, so the form reads title, artist, album, year, comment, genre,
    // track.
    fields.track = line("Track");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    copy->setParent(page);
    buttons->addWidget(copy);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return page;
}

bool TfrmMP3Edit::event(QEvent* event)
{
    // WindowActivate arrives each time the window regains focus, not only when it is first shown.
    // Because formActivate turns Save off and clears the status, switching away and back means the
    // user must Load Tags again before saving.
    if (event->type() == QEvent::WindowActivate)
        guarded(prompts_, [this] { FormActivate(); });
    // The event still goes on to QWidget, so normal activation handling goes ahead.
    return QWidget::event(event);
}

void TfrmMP3Edit::closeEvent(QCloseEvent* event)
{
    // The close is never refused; FormClose runs first and the base handler then accepts the
    // event.
    guarded(prompts_, [this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TfrmMP3Edit::showPage(const PageFields& fields, const TagPage& page)
{
    fields.title->setText(page.title);
    fields.artist->setText(page.artist);
    fields.album->setText(page.album);
    fields.year->setText(page.year);
    fields.comment->setText(page.comment);
    // The edit text is set directly, so a genre that is not in the list still shows.
    fields.genre->setEditText(page.genre);
    fields.track->setText(page.track);
}

TagPage TfrmMP3Edit::readPage(const PageFields& fields)
{
    // The braces follow TagPage's member order (title, artist, album, year, comment, genre,
    // track); the editable combo's currentText is whatever the user typed.
    return {fields.title->text(),   fields.artist->text(),       fields.album->text(), fields.year->text(),
            fields.comment->text(), fields.genre->currentText(), fields.track->text()};
}

void TfrmMP3Edit::showFields()
{
    const TagEditorFields& f = editor_.fields();
    fldFilename_->setText(f.filename);
    showPage(v1_, f.v1);
    showPage(v2_, f.v2);
    labelBitrate_->setText(f.bitrate);
    labelPlaytime_->setText(f.playTime);
    labelStatus_->setText(f.status);
    btnSaveID3_->setEnabled(editor_.saveEnabled());
}

void TfrmMP3Edit::readFields()
{
    TagEditorFields& f = editor_.fields();
    f.v1 = readPage(v1_);
    f.v2 = readPage(v2_);
}

void TfrmMP3Edit::FormActivate()
{
    // formActivate leaves both pages alone, so texts typed before the window lost focus survive
    // activation.
    readFields();
    editor_.formActivate();
    showFields();
}

void TfrmMP3Edit::btnLoadTagClick()
{
    readFields();
    editor_.loadTags();
    showFields();
}

void TfrmMP3Edit::open(const Tsong& song)
{
    editor_.open(song);
    // The pages still show the last file's texts until the next showFields, such as the one after
    // activation.
    fldFilename_->setText(editor_.fields().filename);
}

void TfrmMP3Edit::btnSaveID3Click()
{
    readFields();
    QFuture<bool> saved = editor_.saveTags();
    showFields();
    // Finished at once only when nothing was written; the status says why, and the edits stay.
    if (saved.isFinished())
        return;
    // The file and the row are written; until the service has answered, a second save or a load would mix
    // with the first.
    setSending(true);
    // With this as the context, both continuations run on the window's thread and are dropped if
    // the window is destroyed first.
    saved
        .then(this,
              [this](bool written) {
                  setSending(false);
                  // A successful save closes the window, which runs FormClose and clears the
                  // editor's pages.
                  if (written)
                      close();
                  else
                      showFields();
              })
        .onFailed(this, [this](const std::exception& error) {
            setSending(false);
            showError(prompts_, error);
        });
}

void TfrmMP3Edit::setSending(bool sending)
{
    btnLoadTag_->setEnabled(!sending);
    // Save comes back on only if the editor still allows it after the send.
    btnSaveID3_->setEnabled(!sending && editor_.saveEnabled());
    if (sending)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmMP3Edit::Button1Click()
{
    readFields();
    // Only title, artist, album, year and genre are copied; comment and track stay as they were.
    editor_.copyToV2();
    showFields();
}

void TfrmMP3Edit::Button2Click()
{
    readFields();
    editor_.copyToV1();
    showFields();
}

void TfrmMP3Edit::FormClose()
{
    readFields();
    editor_.formClose();
    // The cleared pages and the "--" placeholders are shown, so the window starts blank when it is
    // opened again.
    showFields();
}

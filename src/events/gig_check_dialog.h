#pragma once

#include "gig_check.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// Shows a Gig Check report in its sections, with "Copy List" for the missing songs and "Close".
class TGigCheckDialog : public QDialog {
    Q_OBJECT
public:
    TGigCheckDialog(const QString& eventName, GigReport report, QWidget* parent = nullptr);

    // Puts the missing songs on the clipboard, "Artist – Title" one a line.
    void btnCopyListClick();

private:
    GigReport report_;
    QPlainTextEdit* textReport_;
    QPushButton* btnCopyList_;
    QPushButton* btnClose_;
};

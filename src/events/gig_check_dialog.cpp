/*
 * Shows a finished GigReport read-only, with buttons to copy the missing songs and to close. The
 * dialog holds the report moved in by the caller, so the text it shows and the list Copy List
 * copies come from the same data; nothing is run again.
 */
#include "gig_check_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGigCheckDialog::TGigCheckDialog(const QString& eventName, GigReport report, QWidget* parent)
    : QDialog(parent), report_(std::move(report))
{
    setObjectName("frmGigCheck");
    setWindowTitle(QString("Gig Check – %1").arg(eventName));
    resize(720, 480);

    // The text is built once here; the window does not refresh it.
    textReport_ = new QPlainTextEdit(GigCheck::reportText(report_), this);
    textReport_->setObjectName("textReport");
    textReport_->setAccessibleName("Gig Check report");
    textReport_->setReadOnly(true);
    btnCopyList_ = new QPushButton("Copy List", this);
    btnCopyList_->setObjectName("btnCopyList");
    btnCopyList_->setAccessibleName("Copy List");
    btnCopyList_->setToolTip("Copies the must-play and ceremony songs without a usable file, one a line");
    // Nothing is missing: there is no list to copy.
    btnCopyList_->setEnabled(!report_.missing.empty());
    btnClose_ = new QPushButton("Close", this);
    btnClose_->setObjectName("btnClose");
    btnClose_->setAccessibleName("Close");
    // Close is the default button, so Enter closes the dialog.
    btnClose_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCopyList_);
    buttons->addStretch();
    buttons->addWidget(btnClose_);
    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives all added height to the report text.
    layout->addWidget(textReport_, 1);
    layout->addLayout(buttons);

    connect(btnCopyList_, &QPushButton::clicked, this, &TGigCheckDialog::btnCopyListClick);
    // Close accepts; the dialog has no other result.
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
}

void TGigCheckDialog::btnCopyListClick()
{
    // The list is rebuilt from the held report on each click.
    QGuiApplication::clipboard()->setText(GigCheck::missingList(report_));
}

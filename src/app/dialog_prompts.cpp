#include "dialog_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
QWidget* dialogParent()
{
    return QApplication::activeWindow();
}

// Every message of the program is plain text. Many quote a tag, a file name or an answer of the service,
// where a "<" is a character like any other; QMessageBox would otherwise guess and take it for markup.
QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& text,
                                        QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, dialogParent());
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}  // namespace

void DialogPrompts::inform(const QString& text)
{
    showMessage(QMessageBox::Information, text, QMessageBox::Ok);
}

bool DialogPrompts::confirm(const QString& text)
{
    return showMessage(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString DialogPrompts::pickFolder(const QString& caption)
{
    return QFileDialog::getExistingDirectory(dialogParent(), caption, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                                                 QFileDialog::ReadOnly);
}

#include "dialog_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {
QWidget* dialogParent()
{
    return QApplication::activeWindow();
}
}  // namespace

void DialogPrompts::inform(const QString& text)
{
    QMessageBox::information(dialogParent(), QApplication::applicationDisplayName(), text);
}

bool DialogPrompts::confirm(const QString& text)
{
    return QMessageBox::question(dialogParent(), QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString DialogPrompts::pickFolder(const QString& caption)
{
    return QFileDialog::getExistingDirectory(dialogParent(), caption, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                                                 QFileDialog::ReadOnly);
}

/*
 * Puts the program's error box and save dialog on screen with Qt. Both calls block in a nested
 * event loop, so other events of the program still run while the user answers.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace app {

void QtDialogs::error(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, parent);
    box.exec();
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& initial_name,
                             const QString& default_suffix, const QStringList& filters) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    QString suffix = default_suffix;
    // A caller's ".png" becomes "png" here, the form without the dot.
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(initial_name);
    // Cancelling gives an empty string, which callers test with isEmpty().
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void out_of_range(Dialogs& dialogs, QWidget* parent) {
    dialogs.error(parent, QStringLiteral("Error"), QStringLiteral("Out of Range"));
}

} // namespace app

/*
 * Puts up the explorer's real Qt boxes: a critical message box for an error, and a save dialog
 * whose default ending follows the chosen filter. Both calls block until the user has answered.
 */
#include "explorer/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace explorer {

void QtDialogs::error(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::critical(parent, title, message);
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& suggested,
                             const QStringList& filters) {
    QFileDialog dialog(parent, title, suggested, filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The extension of the chosen filter is added to a name typed without one.
    const auto suffix_of = [](const QString& filter) {
        const int star = filter.indexOf(QStringLiteral("*."));
        if (star < 0) return QString();
        QString suffix = filter.mid(star + 2);
        // "JPEG picture (*.jpg *.jpeg)" leaves "jpg *.jpeg)" after its first "*.", and the cut at
        // the first space or bracket makes that "jpg".
        suffix.truncate(suffix.indexOf(QRegularExpression(QStringLiteral("[ )]"))));
        return suffix;
    };
    if (!filters.isEmpty()) dialog.setDefaultSuffix(suffix_of(filters.front()));
    // filterSelected tells of later choices; the first filter's suffix is set above.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, suffix_of](const QString& f) { dialog.setDefaultSuffix(suffix_of(f)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

} // namespace explorer

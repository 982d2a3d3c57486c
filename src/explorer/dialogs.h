#pragma once
// The explorer's modal boxes and file dialogs go through this seam, so that
// tests can answer them; the program uses QtDialogs.

#include <QString>
#include <QStringList>

class QWidget;

namespace explorer {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A modal error box; returns when the user has dismissed it.
    virtual void error(QWidget* parent, const QString& title, const QString& message) = 0;
    // A save-file dialog; the chosen path, or an empty string when cancelled.
    // `filters` as QFileDialog takes them, the first one chosen at first.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested,
                              const QStringList& filters) = 0;
};

class QtDialogs : public Dialogs {
  public:
    void error(QWidget* parent, const QString& title, const QString& message) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested,
                      const QStringList& filters) override;
};

} // namespace explorer

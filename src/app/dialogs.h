#pragma once
// The modal boxes and the save dialog go through this seam, so that tests can
// answer them; the program uses QtDialogs.

#include <QString>
#include <QStringList>

class QWidget;

namespace app {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A modal error box; returns when the user has dismissed it.
    virtual void error(QWidget* parent, const QString& title, const QString& message) = 0;
    // A save-file dialog; returns the chosen path, or an empty string when cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& initial_name,
                              const QString& default_suffix, const QStringList& filters) = 0;
};

class QtDialogs : public Dialogs {
  public:
    void error(QWidget* parent, const QString& title, const QString& message) override;
    QString save_file(QWidget* parent, const QString& title, const QString& initial_name,
                      const QString& default_suffix, const QStringList& filters) override;
};

// The range-check box: "Error" / "Out of Range".
void out_of_range(Dialogs& dialogs, QWidget* parent);

} // namespace app

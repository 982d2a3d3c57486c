/*
 * Replaces the real dialogs so that no test waits for a user: both overrides return at once, after
 * appending their arguments in call order for the test to inspect.
 */
#pragma once
// Answers the program's boxes and save dialog in tests, and records them.

#include "app/dialogs.h"

#include <functional>
#include <vector>

struct FakeDialogs : app::Dialogs {
    struct Box {
        QString title, message;
    };
    struct SaveCall {
        QString title, initial_name, default_suffix;
        QStringList filters;
    };
    std::vector<Box> boxes;
    std::vector<SaveCall> saves;
    QString save_answer;
    std::function<void()> on_box; // runs while the box is "open"

    void error(QWidget*, const QString& title, const QString& message) override {
        // Recorded before on_box runs, so the callback already finds this box in the list.
        boxes.push_back({title, message});
        if (on_box) on_box();
    }
    QString save_file(QWidget*, const QString& title, const QString& initial_name,
                      const QString& default_suffix, const QStringList& filters) override {
        saves.push_back({title, initial_name, default_suffix, filters});
        return save_answer;
    }
    // Looks at the last box only; an earlier one does not count once another has followed.
    bool out_of_range_shown() const {
        return !boxes.empty() && boxes.back().title == "Error" &&
               boxes.back().message == "Out of Range";
    }
};

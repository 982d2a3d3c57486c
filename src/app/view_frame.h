#pragma once
// What every view does before it draws: note the view kind, read each field
// and store it (live and remembered) the moment it is read, snap the 3rd Axis,
// read the Grid Line and Axis choices, and check the ranges.

#include "core/view_fields.h"

#include <QString>
#include <optional>

class QWidget;

namespace app {

class Dialogs;
struct State;

// The view kinds are the ones psicloud-export draws too.
using core::ViewKind;

// The texts and choices of the output window as they are at the press.
struct ViewFields {
    QString drange;
    QString isovalue;
    QString dot_size;
    QString opacity;
    QString third_axis;
    int selectionG = 0;
    int selectionA = 1;
};

// Runs the frame's reading steps and the range check for view `kind`. Returns
// the run's data range when the view may draw; nothing when the run ended at a
// field that is not a number (no box) or at the range check (after the box).
std::optional<double> run_view_frame(State& state, ViewKind kind, const ViewFields& fields,
                                     Dialogs& dialogs, QWidget* parent);

} // namespace app

#pragma once
// What --info tells of the run's orbital or state (psicloud-export's own
// text, for its standard output).

#include "cli/export_args.h"
#include "views/chosen.h"

#include <string>

namespace cli {

// A line each: the label, the energy, <r> and <r²>, an eigenstate's nodes,
// a superposition's beats.
std::string info_text(const ExportOptions& o, const views::Chosen& c);

} // namespace cli

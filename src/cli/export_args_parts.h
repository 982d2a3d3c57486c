#pragma once
// What the parts of psicloud-export's option reader share: export_args.cpp
// reads the arguments by the option table, export_checks.cpp checks the
// outputs they name, export_help.cpp writes --help and the manual page's
// options from the same table. Not for use outside them.

#include "cli/export_args.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli::args {

// The rows of the option table.
inline constexpr std::size_t option_count = 34;

std::string quoted(std::string_view text);
std::string lower(std::string_view text);
// The file name part of a path and its extension (after the last point of the
// name, as the desktop program's file dialog and the figure writer see it).
std::string_view file_name(std::string_view path);
std::string extension(std::string_view path);
// A bound or default as --help and the messages write it: 30, 0.5, -360.
std::string number(double v);
// "a, b or c".
std::string listed(const std::vector<std::string_view>& words);

// The option named `name` (or its alias), or nullptr.
const OptionRow* find_option(std::string_view name);
// The value of a number option as it stands in `o`.
double number_in(const ExportOptions& o, const OptionRow& row);
// The bounds as --help writes them: "1 to 10", "greater than 0", "-R to R".
std::string bounds_help(const OptionBound& b);
// The bounds as a refusal writes them, with the data range as the user gave
// it (or its default).
std::string bounds_message(const OptionBound& b, const std::string& max_r_text);

// The arguments sorted out: the text of every option given (by its place in
// the table) and the positional arguments.
struct Given {
    std::array<std::optional<std::string>, option_count> text;
    std::vector<std::string> positional;
    std::string turntable_out; // the second value of --turntable
    std::string animate_out;   // the second value of --animate

    // The text of the option `name`, which must be in the table.
    const std::optional<std::string>& of(std::string_view name) const;
};

// The outputs: the OUTPUT argument and the files and folder of the options,
// each a name that can be written, and together a run that makes sense.
// Empty when they do, else the complaint.
std::string check_outputs(ExportOptions& o, const Given& given);

} // namespace cli::args

// psicloud-export-docs: writes psicloud-export's manual page and its bash
// completion from the option table at build time, so that both list exactly
// the options, values and defaults that --help lists and the reader takes.
//
//   psicloud-export-docs man TEMPLATE OUT    the manual page: TEMPLATE with its
//                                            options line replaced by the options
//   psicloud-export-docs bash-completion OUT the completion script
#include "cli/export_args.h"
#include "orbitals/orbital.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using cli::OptionRow;
using cli::ValueKind;

// The line of a manual page template that the options replace.
constexpr std::string_view options_marker = R"(.\" The options of the option table go here.)";

// --- the manual page -----------------------------------------------------------

// Text as roff shows it: a backslash and a minus sign escaped (a plain '-'
// may become a hyphen, which cannot be typed as an option), and no line
// taken for a request because it starts with a period or an apostrophe.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// The value's name as a manual page writes it: the words to be typed as
// they are ("on", "off") in bold, the placeholders ("NAME", "N", "WxH") in
// italics, the separators between them plain.
std::string value_name_roff(std::string_view name) {
    std::string out, word;
    const auto flush = [&] {
        if (word.empty()) return;
        const bool literal =
            std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        out += (literal ? "\\fB" : "\\fI") + roff(word) + "\\fR";
        word.clear();
    };
    for (const char c : name) {
        if (c == '|' || c == ',' || c == ' ') {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

// The OPTIONS section's body: a subsection for each heading of --help and a
// tagged paragraph for each option, its description and default as --help
// has them.
std::string man_options() {
    std::string out;
    for (const OptionRow& row : cli::export_options()) {
        if (!row.section.empty()) out += ".SS \"" + std::string(row.section) + "\"\n";
        out += ".TP\n";
        if (!row.alias.empty()) out += "\\fB" + roff(row.alias) + "\\fR, ";
        out += "\\fB" + roff(row.name) + "\\fR";
        if (!row.value_name.empty()) out += " " + value_name_roff(row.value_name);
        out += "\n";
        std::istringstream lines(cli::option_description(row));
        for (std::string line; std::getline(lines, line);)
            out += roff(line) + "\n";
        if (const std::string d = cli::option_default(row); !d.empty())
            out += "(default " + roff(d) + ")\n";
    }
    return out;
}

// --- the bash completion ----------------------------------------------------------

// A word as a bash word: in single quotes where it holds anything the shell
// would read otherwise ("4f_z(x2-y2)").
std::string bash_word(std::string_view word) {
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.' || c == ',' || c == '+';
    });
    if (plain) return std::string(word);
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string bash_words(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + bash_word(w);
    return out;
}

bool needs_quoting(const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& w) { return bash_word(w) != w; });
}

// The words a value of `kind` may be, as the completion offers them: every
// orbital by its name (its number works too, but names are what one looks
// for), and the fixed words of the views and of on/off.
std::vector<std::string> offered_words(ValueKind kind) {
    std::vector<std::string> words;
    if (kind == ValueKind::orbital)
        for (const auto& o : orbitals::orbital_table())
            words.emplace_back(o.save_name);
    for (const std::string_view w : cli::value_words(kind))
        words.emplace_back(w);
    return words;
}

// The options joined as a bash case pattern: "--cube|--mesh".
std::string case_pattern(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : "|") + n;
    return out;
}

std::string bash_completion() {
    std::vector<std::string> all_names, file_options, folder_options, number_options, pair_options;
    // The options that offer words, grouped by their words (--grid, --axis
    // and --title share on and off), in the table's order.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> word_options;
    for (const OptionRow& row : cli::export_options()) {
        const std::string name(row.name);
        if (!row.alias.empty()) all_names.emplace_back(row.alias);
        all_names.push_back(name);
        switch (row.kind) {
        case ValueKind::flag:
        case ValueKind::help:
            break;
        case ValueKind::orbital:
        case ValueKind::view:
        case ValueKind::on_off: {
            const std::vector<std::string> words = offered_words(row.kind);
            const auto same = std::find_if(word_options.begin(), word_options.end(),
                                           [&](const auto& w) { return w.first == words; });
            if (same != word_options.end())
                same->second.push_back(name);
            else
                word_options.push_back({words, {name}});
            break;
        }
        case ValueKind::path:
            file_options.push_back(name);
            break;
        case ValueKind::folder:
            folder_options.push_back(name);
            break;
        case ValueKind::turn:
            // FRAMES, a number, then OUT, a file.
            number_options.push_back(name);
            pair_options.push_back(name);
            break;
        case ValueKind::real:
        case ValueKind::whole:
        case ValueKind::size:
        case ValueKind::nlm:
        case ValueKind::state:
        case ValueKind::hybrid:
        case ValueKind::time:
            number_options.push_back(name);
            break;
        }
    }

    std::string s =
        R"(# bash completion for psicloud-export                     -*- shell-script -*-
# Written by psicloud-export-docs from the program's option table, like its
# --help: the options, the words a value may be (orbitals, views, on and
# off), file names where a file is asked for and folders for --all.

# COMPREPLY: the files (-f) or folders (-d) whose names start with $cur.
_psicloud_export_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen "$1" -- "$cur")
}

_psicloud_export()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prefix= word i
    local -a before=() words=()
    COMPREPLY=()
    # The words before the one completed, with "--option=value" as two words:
    # bash splits it at the '=' where '=' breaks words (its default), and
    # hands it over whole where it does not.
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == = ]] || before+=("${COMP_WORDS[i]}")
    done
    [[ $cur == = ]] && cur=
    if [[ $cur == --*=* ]]; then
        before+=("${cur%%=*}")
        prefix=${cur%%=*}=
        cur=${cur#*=}
    fi
    local n=${#before[@]} prev= prev2=
    ((n >= 1)) && prev=${before[n - 1]}
    ((n >= 2)) && prev2=${before[n - 2]}
    for word in "${before[@]}"; do
        if [[ $word == -- ]]; then
            _psicloud_export_files -f
            return
        fi
    done

    case $prev in
)";
    for (const auto& [words, names] : word_options) {
        s += "    " + case_pattern(names) + ")\n        words=(" + bash_words(words) + ")\n";
        // Readline then quotes what it puts in: 4f_z\(x2-y2\).
        if (needs_quoting(words)) s += "        compopt -o filenames 2>/dev/null\n";
        s += "        ;;\n";
    }
    if (!file_options.empty())
        s += "    " + case_pattern(file_options) +
             ")\n        _psicloud_export_files -f\n        ;;\n";
    if (!folder_options.empty())
        s += "    " + case_pattern(folder_options) +
             ")\n        _psicloud_export_files -d\n        ;;\n";
    if (!number_options.empty())
        s += "    " + case_pattern(number_options) + ")\n        # a number: nothing to offer\n" +
             "        ;;\n";
    s += "    *)\n";
    // OUT of an option with two values: its option is two words back.
    std::string second_value;
    for (const std::string& name : pair_options)
        second_value += (second_value.empty() ? "" : " || ") + std::string("$prev2 == ") + name;
    if (!second_value.empty())
        s += "        if [[ " + second_value + " ]]; then\n" +
             "            _psicloud_export_files -f\n" + "        elif [[ $cur == -* ]]; then\n";
    else
        s += "        if [[ $cur == -* ]]; then\n";
    s += "            words=(" + bash_words(all_names) + ")\n";
    s += R"(        else
            _psicloud_export_files -f
        fi
        ;;
    esac
    # The word as typed with its quoting undone: 4f_z\( and '4f_z( are 4f_z(.
    local typed=${cur//\\/}
    typed=${typed#[\"\']}
    for word in "${words[@]}"; do
        [[ $word == "$typed"* ]] && COMPREPLY+=("$word")
    done
    if [[ -n $prefix ]]; then
        for i in "${!COMPREPLY[@]}"; do
            COMPREPLY[i]=$prefix${COMPREPLY[i]}
        done
    fi
}
complete -F _psicloud_export psicloud-export
)";
    return s;
}

// --- main ---------------------------------------------------------------------

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "psicloud-export-docs: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// The template with its options line replaced by the options; empty when it
// has no such line.
std::string man_page(const std::string& template_path) {
    std::ifstream in(template_path, std::ios::binary);
    std::string page;
    bool replaced = false;
    for (std::string line; std::getline(in, line);) {
        if (line == options_marker) {
            page += man_options();
            replaced = true;
        } else {
            page += line + "\n";
        }
    }
    return replaced ? page : std::string();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "man") {
        const std::string page = man_page(args[1]);
        if (page.empty()) {
            std::fprintf(stderr, "psicloud-export-docs: %s has no line \"%s\"\n", args[1].c_str(),
                         std::string(options_marker).c_str());
            return 1;
        }
        return write_file(args[2], page) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "bash-completion")
        return write_file(args[1], bash_completion()) ? 0 : 1;
    std::fputs("usage: psicloud-export-docs man TEMPLATE OUT\n"
               "       psicloud-export-docs bash-completion OUT\n",
               stderr);
    return 2;
}

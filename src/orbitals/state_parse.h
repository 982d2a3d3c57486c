#pragma once
// The written form of a state (state.h): what --state takes and the
// explorer's field shows, read by a small hand-written parser and written
// back by state_text.
//
// Grammar (EBNF; white space may stand between any two tokens, not inside a
// number, a name or a sign-number pair of an (n, l, m)):
//
//   state       = [ sign ] term { sign term } ;          (* 1 to 16 terms *)
//   sign        = "+" | "-" ;
//   term        = [ coefficient [ "*" ] ] basis ;
//   coefficient = part | "(" [ sign ] part { sign part } ")" ;
//   part        = number [ "i" ] | "i" | number "@" [ sign ] number ;
//   number      = digits [ "." [ digits ] ] [ exponent ]
//               | "." digits [ exponent ] ;
//   exponent    = ( "e" | "E" ) [ sign ] digits ;
//   basis       = name | "(" int "," int "," int ")"
//               | "|" int "," int "," int ">" | hybrid ":" digits ;
//   int         = [ sign ] digits ;
//   name        = "1s" | "2s" | "2p_x" | ... | "4f_y(3x2-y2)" ;  (* the 30 *)
//   hybrid      = "sp" | "sp2" | "sp3" | "sp3d" | "sp3d2" ;
//
// A coefficient: 0.6 (real), 0.8i (imaginary), i, (0.6+0.8i) (complex),
// 0.7@90 (magnitude 0.7, phase 90 degrees: 0.7 e^{i pi/2}; the phase in
// degrees, any real; whole multiples of 90 degrees give exact 0, ±1, ±i).
// Without a coefficient a term's is 1. The "*" may be left out: 0.6 1s.
// A coefficient outside parentheses has no sign of its own: the sign before
// the term is its sign.
//
// A basis: the 30 named orbitals as psicloud-export's --orbital spells them
// (1s, 2p_z, 3d_x2-y2, 4f_z(x2-y2), ...) or with superscript digits as
// their labels (3d_z², 4f_z(x²-y²)); names are matched longest first, so
// that 3d_x2-y2 is one name and 2p_z-1s two terms. (n,l,m) is the real
// orbital that --nlm names (n from 1 to 30, m > 0 cos, m < 0 sin), |n,l,m>
// the complex eigenstate R_nl Y_l^m (Condon-Shortley phase), sp3:2 the
// second sp3 hybrid (sp² etc. also with superscript digits). A name that
// begins with a digit needs a "*" or a space after the coefficient (0.5 2s,
// not 0.52s).
//
// Examples: 2p_z   (3,2,-1)   |3,2,-1>   0.6*1s + 0.8*2p_z   0.6 1s - 0.8i 2p_z
//           (0.6+0.8i)*|2,1,1>   0.7@90*2p_x   sp3:1 + sp3:2   -i|2,1,-1>

#include "orbitals/state.h"

#include <optional>
#include <string>
#include <string_view>

namespace orbitals {

// A parse: the state, normalised (state.h's normalised), with hydrogen's
// charge Z = 1 (set `charge` afterwards for an ion: nothing in the text
// depends on it); `was_normalised` false when the coefficients as written
// had to be scaled. Or, with `state` empty, the reason in one line: a fault
// of the text names its 1-based column (counted in bytes),
//   "column 14: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>",
// a state whose terms cancel says so without a column, and one whose every
// coefficient is 0 says that, or names the first coefficient written as
// more than 0 that is below the smallest double and reads as 0,
//   "column 1: the coefficient 1e-400 is below the smallest double (about
//   4.9e-324) and reads as 0, which leaves no state".
// Never throws for any text.
struct StateParse {
    std::optional<State> state;
    bool was_normalised = true;
    std::string error;
};
StateParse parse_state(std::string_view text);

// The state in the grammar above, terms joined by " + " and " - ", each
// coefficient in the shortest text that reads back to the same double:
// "0.6*1s + 0.8*2p_z", "(0.6+0.8i)*|2,1,1>", "2p_z" for the coefficient 1.
// parse_state of it gives the same terms (up to the normalisation's
// rounding, when s is not normalised). The charge is not part of the text.
std::string state_text(const State& s);

} // namespace orbitals

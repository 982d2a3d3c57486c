#pragma once
// Hybrid orbitals as chemistry courses draw them: sp, sp², sp³ of the n = 2
// shell, sp³d and sp³d² of the n = 3 shell, each member a fixed real
// combination of the real orbitals of general_orbital.h (whose p_x is
// positive where x > 0, d_z² where 3z² - r² > 0, d_x²-y² where x² - y² > 0).
//
// Orientation and numbering (member K, from 1):
//   sp     1: +z  2: -z
//   sp2    in the xy plane, 1: +x, 2: 120 degrees from +x towards +y, 3: 240
//   sp3    to the corners of a tetrahedron, (1,1,1), (1,-1,-1), (-1,1,-1),
//          (-1,-1,1) over sqrt 3
//   sp3d   trigonal bipyramid: 1: +z, 2: -z (axial), 3, 4, 5: +x, 120, 240
//          degrees in the xy plane (equatorial, as sp2)
//   sp3d2  octahedron: 1: +x, 2: -x, 3: +y, 4: -y, 5: +z, 6: -z
//
// Coefficients (e the member's direction, p_e = e_x p_x + e_y p_y + e_z p_z):
//   sp      -2s/sqrt2 + 2p_e/sqrt2
//   sp2     -2s/sqrt3 + sqrt(2/3) 2p_e
//   sp3     -2s/2 + (sqrt3/2) 2p_e
//   sp3d    axial (3d_z² - 3p_e)/sqrt2, equatorial 3s/sqrt3 - sqrt(2/3) 3p_e
//   sp3d2   3s/sqrt6 - 3p_e/sqrt2 + 3d_z²/sqrt3 along ±z,
//           3s/sqrt6 - 3p_e/sqrt2 - 3d_z²/sqrt12 ± 3d_x²-y²/2 along ±x, ±y
//           (+ for ±x, - for ±y)
// These are the textbook combinations up to the signs of the s and p parts.
// Textbook pictures use nodeless (Slater) s and p functions; hydrogen's are
// not, and their outer lobes, the large ones, carry a sign: beyond its node
// at 2 Bohr radii 2s is negative, 3s is positive beyond its outer node, 3p is
// negative along its own axis beyond its node at 6 Bohr radii, 2p and 3d have
// no radial node. So that the large outer lobe points along the member's
// direction and is positive there (the colour of a positive lobe), the 2s
// and the 3p parts are taken with the sign -. That changes the sign of whole
// orbitals of the set only, so the members stay orthonormal.
//
// Pure functions of their arguments; safe from any number of threads.

#include "orbitals/general_orbital.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orbitals {

enum class HybridKind { sp, sp2, sp3, sp3d, sp3d2 };

inline constexpr std::array<HybridKind, 5> hybrid_kinds{
    HybridKind::sp, HybridKind::sp2, HybridKind::sp3, HybridKind::sp3d, HybridKind::sp3d2};

// One member of a set: `member` from 1 to hybrid_count(kind).
struct Hybrid {
    HybridKind kind = HybridKind::sp;
    int member = 1;
};

// How many members the set has: 2, 3, 4, 5, 6.
int hybrid_count(HybridKind kind);

// The shell the set is made of: 2 for sp, sp2, sp3; 3 for sp3d, sp3d2.
int hybrid_shell(HybridKind kind);

// "sp", "sp2", "sp3", "sp3d", "sp3d2": the plain name, as the state grammar
// and file names write it.
std::string_view hybrid_name(HybridKind kind);

// The kind named by `name`, plain ("sp3d2") or with superscript digits
// ("sp³d²", UTF-8); nullopt for anything else.
std::optional<HybridKind> hybrid_kind_of(std::string_view name);

// Empty when 1 <= member <= hybrid_count(kind); else why not, in one line:
// "sp3 has the hybrids 1 to 4, not 5". `shown` is the member as the user
// wrote it (empty: written from `member`).
std::string hybrid_problem(const Hybrid& h, const std::string& shown = {});

// A member as --hybrid takes it: the kind's name (plain or with superscript
// digits), ':' and the member's number, nothing around: "sp3:2", "sp³d²:6".
// Or, with `hybrid` empty, why not in one line: "expected sp, sp2, sp3, sp3d
// or sp3d2, ':' and the hybrid's number, as in sp3:2", or hybrid_problem's
// line for a number outside the set.
struct HybridParse {
    std::optional<Hybrid> hybrid;
    std::string error;
};
HybridParse parse_hybrid(std::string_view text);

// "sp³ hybrid 2" for titles (UTF-8), "sp3_2" for file names, "sp3:2" as the
// state grammar writes it.
std::string hybrid_label(const Hybrid& h);
std::string hybrid_save_name(const Hybrid& h);
std::string hybrid_text(const Hybrid& h);

// The real orbitals a member is made of and their coefficients (at most
// four, the squares adding up to 1), in the order s, p, d. Throws
// std::invalid_argument for a member outside the set.
struct HybridPart {
    double coefficient = 0.0;
    Nlm q;
};
struct HybridParts {
    std::array<HybridPart, 4> parts{};
    int count = 0;
};
HybridParts hybrid_parts(const Hybrid& h);

// The unit vector the member's large lobe points along (see the table
// above). Throws std::invalid_argument for a member outside the set.
std::array<double, 3> hybrid_direction(const Hybrid& h);

} // namespace orbitals

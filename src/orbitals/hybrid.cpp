/*
 * Turns the text form of a hybrid into a kind and member number, and a valid member into a unit
 * direction and a short list of weighted real orbitals. A constant table holds the names, sizes
 * and shells, and the bounds check, the parser and the label functions read it. Parsing reports a
 * bad number as text, while the geometry functions run the same check and throw. The coefficients
 * are built from the direction, so the two cannot disagree about where a member points.
 */
#include "orbitals/hybrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace orbitals {

namespace {

struct KindRow {
    HybridKind kind;
    std::string_view name, label;
    int count, shell;
};

// The rows must stay in the order of the HybridKind enumerators, because row_of uses the
// enumerator's value as the index.
constexpr std::array<KindRow, 5> kind_rows{{
    {HybridKind::sp, "sp", "sp", 2, 2},
    {HybridKind::sp2, "sp2", "sp\u00b2", 3, 2},
    {HybridKind::sp3, "sp3", "sp\u00b3", 4, 2},
    {HybridKind::sp3d, "sp3d", "sp\u00b3d", 5, 3},
    {HybridKind::sp3d2, "sp3d2", "sp\u00b3d\u00b2", 6, 3},
}};

const KindRow& row_of(HybridKind kind) {
    return kind_rows[static_cast<std::size_t>(kind)];
}

void check(const Hybrid& h) {
    if (const std::string p = hybrid_problem(h); !p.empty()) throw std::invalid_argument(p);
}

// The direction of member k (from 1) of an equatorial triangle in the xy
// plane, the first along +x; 120 and 240 degrees written out so that the
// vectors are the exact halves and sqrt3/2 (cos of 2 pi / 3 rounds otherwise).
std::array<double, 3> triangle(int k) {
    constexpr double half_sqrt3 = std::numbers::sqrt3 / 2.0;
    switch (k) {
    case 1:
        return {1.0, 0.0, 0.0};
    case 2:
        return {-0.5, half_sqrt3, 0.0};
    default:
        return {-0.5, -half_sqrt3, 0.0};
    }
}

// The p part along e, times `scale`: one HybridPart per non-zero component.
void add_p(HybridParts& out, int n, const std::array<double, 3>& e, double scale) {
    // p_x is m = +1, p_y m = -1, p_z m = 0.
    constexpr std::array<int, 3> m_of{1, -1, 0};
    for (std::size_t i = 0; i < 3; ++i)
        if (e[i] != 0.0)
            out.parts[static_cast<std::size_t>(out.count++)] = {scale * e[i], {n, 1, m_of[i]}};
}

void add(HybridParts& out, double c, Nlm q) {
    out.parts[static_cast<std::size_t>(out.count++)] = {c, q};
}

} // namespace

int hybrid_count(HybridKind kind) {
    return row_of(kind).count;
}

int hybrid_shell(HybridKind kind) {
    return row_of(kind).shell;
}

std::string_view hybrid_name(HybridKind kind) {
    return row_of(kind).name;
}

std::optional<HybridKind> hybrid_kind_of(std::string_view name) {
    for (const KindRow& r : kind_rows)
        if (name == r.name || name == r.label) return r.kind;
    return std::nullopt;
}

std::string hybrid_problem(const Hybrid& h, const std::string& shown) {
    const int count = hybrid_count(h.kind);
    if (h.member >= 1 && h.member <= count) return {};
    return std::string(hybrid_name(h.kind)) + " has the hybrids 1 to " + std::to_string(count) +
           ", not " + (shown.empty() ? std::to_string(h.member) : shown);
}

HybridParse parse_hybrid(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Without a colon the digits are empty, which the number test below rejects, and the whole
    // text is looked up as the kind.
    const std::string_view digits = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    const auto kind = hybrid_kind_of(text.substr(0, colon));
    // The emptiness test is needed because all_of is true for an empty range, so "sp3:" would
    // pass. Signs, spaces and a second colon fail the digit test.
    const bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
    if (!kind || !number)
        return {std::nullopt, "expected sp, sp2, sp3, sp3d or sp3d2, ':' and the hybrid's "
                              "number, as in sp3:2"};
    // Digits beyond an int's range are refused by the bounds, named as typed.
    int member = 0;
    // Capping at each step keeps the product within 10009, so no length of input overflows.
    // "99999" runs 9, 99, 999, 1000, 1000, and 1000 is outside every set. Leading zeros are
    // accepted: "02" gives 2.
    for (const char c : digits)
        member = std::min(1000, member * 10 + (c - '0'));
    const Hybrid h{*kind, member};
    if (std::string p = hybrid_problem(h, std::string(digits)); !p.empty())
        return {std::nullopt, std::move(p)};
    return {h, {}};
}

std::string hybrid_label(const Hybrid& h) {
    return std::string(row_of(h.kind).label) + " hybrid " + std::to_string(h.member);
}

std::string hybrid_save_name(const Hybrid& h) {
    return std::string(hybrid_name(h.kind)) + "_" + std::to_string(h.member);
}

std::string hybrid_text(const Hybrid& h) {
    return std::string(hybrid_name(h.kind)) + ":" + std::to_string(h.member);
}

std::array<double, 3> hybrid_direction(const Hybrid& h) {
    // Must come before the switch, since the member number becomes an array index below.
    check(h);
    const int k = h.member;
    switch (h.kind) {
    case HybridKind::sp:
        return {0.0, 0.0, k == 1 ? 1.0 : -1.0};
    case HybridKind::sp2:
        return triangle(k);
    case HybridKind::sp3: {
        constexpr double c = 1.0 / std::numbers::sqrt3;
        constexpr std::array<std::array<double, 3>, 4> corners{
            {{c, c, c}, {c, -c, -c}, {-c, c, -c}, {-c, -c, c}}};
        return corners[static_cast<std::size_t>(k - 1)];
    }
    case HybridKind::sp3d:
        if (k <= 2) return {0.0, 0.0, k == 1 ? 1.0 : -1.0};
        // Members 3, 4, 5 become triangle corners 1, 2, 3.
        return triangle(k - 2);
    case HybridKind::sp3d2: {
        std::array<double, 3> e{0.0, 0.0, 0.0};
        // Pairs of members share an axis, odd ones on its positive side: member 4 gives index 1
        // and an even number, so -y.
        e[static_cast<std::size_t>((k - 1) / 2)] = k % 2 == 1 ? 1.0 : -1.0;
        return e;
    }
    }
    // Every enumerator has returned by here; this gives the function a value on all paths.
    return {0.0, 0.0, 1.0};
}

HybridParts hybrid_parts(const Hybrid& h) {
    const std::array<double, 3> e = hybrid_direction(h); // checks h
    const int k = h.member;
    HybridParts out;
    const double sqrt2 = std::numbers::sqrt2, sqrt3 = std::numbers::sqrt3;
    // The sign of the 2s and 3p parts: see the header (the large outer lobe
    // of hydrogen's 2s and 3p is negative).
    switch (h.kind) {
    case HybridKind::sp:
        add(out, -1.0 / sqrt2, {2, 0, 0});
        add_p(out, 2, e, 1.0 / sqrt2);
        break;
    case HybridKind::sp2:
        add(out, -1.0 / sqrt3, {2, 0, 0});
        add_p(out, 2, e, sqrt2 / sqrt3);
        break;
    case HybridKind::sp3:
        add(out, -0.5, {2, 0, 0});
        // Each component of e is 1/sqrt3 in size, so each p coefficient comes out as 1/2 in size,
        // like the s part. Member 2 gets s -1/2, p_x +1/2, p_y -1/2, p_z -1/2, up to rounding.
        add_p(out, 2, e, sqrt3 / 2.0);
        break;
    case HybridKind::sp3d:
        if (k <= 2) {
            // p goes in before d to keep the promised s, p, d order; the axial members have no s
            // part.
            add_p(out, 3, e, -1.0 / sqrt2);
            add(out, 1.0 / sqrt2, {3, 2, 0});
        } else {
            add(out, 1.0 / sqrt3, {3, 0, 0});
            add_p(out, 3, e, -sqrt2 / sqrt3);
        }
        break;
    case HybridKind::sp3d2: {
        const double sqrt6 = sqrt2 * sqrt3;
        add(out, 1.0 / sqrt6, {3, 0, 0});
        add_p(out, 3, e, -1.0 / sqrt2);
        if (k >= 5) {
            add(out, 1.0 / sqrt3, {3, 2, 0});
        } else {
            add(out, -0.5 / sqrt3, {3, 2, 0});
            // Members 1 and 2 lie on x, where x²-y² is positive, and 3 and 4 on y, where it is
            // negative, so the sign makes this part positive along the member's own axis. The
            // squares add up as 1/6 + 1/2 + 1/12 + 1/4 = 1.
            add(out, k <= 2 ? 0.5 : -0.5, {3, 2, 2});
        }
        break;
    }
    }
    return out;
}

} // namespace orbitals

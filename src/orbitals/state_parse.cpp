/*
 * Reads a typed sum such as "0.6*2p_z - 0.8i*1s" into a normalised State, and writes a State back
 * as such text. The Parser moves one cursor over the text by recursive descent: run handles the
 * signs between terms, and parse_term looks for a basis state first, then for a coefficient
 * followed by one. Failure is a nullopt plus a message in error_; a nullopt with error_ still
 * empty means "nothing of that kind here", and callers rely on the difference to try another
 * reading. parse_state runs the parser, singles out all-zero input and normalises the rest.
 */
#include "orbitals/state_parse.h"

#include "core/number.h"
#include "orbitals/orbital.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orbitals {

namespace {

constexpr std::string_view expected_state = "expected a state such as 2p_z, (3,2,-1) or |3,2,-1>";

// Holds a view of the spelling and no copy, so the text of orbital_table() must outlive the list
// built from it.
struct NamedText {
    std::string_view text;
    Nlm q;
};

// Every spelling of the named orbitals, longest first: a name may hold
// '-' and '(' (3d_x2-y2, 4f_z(x2-y2)), which must not be taken for a sign
// or an (n, l, m), and no name is the start of a longer one's spelling
// unless it is tried after it.
const std::vector<NamedText>& named_texts() {
    // Built and sorted once, on first use; the language makes this initialisation safe when
    // several threads arrive together.
    static const std::vector<NamedText> texts = [] {
        std::vector<NamedText> t;
        for (const Orbital& o : orbital_table()) {
            t.push_back({o.save_name, nlm_of_named(o.number)});
            // An orbital whose label is the same as its save name gets one entry.
            if (o.label != o.save_name) t.push_back({o.label, nlm_of_named(o.number)});
        }
        std::stable_sort(t.begin(), t.end(), [](const NamedText& a, const NamedText& b) {
            return a.text.size() > b.text.size();
        });
        return t;
    }();
    return texts;
}

struct HybridText {
    std::string_view text;
    HybridKind kind;
};

// Longest first, for the same reason: sp3d2 before sp3d before sp3 before sp.
constexpr std::array<HybridText, 9> hybrid_texts{{
    {"sp\u00b3d\u00b2", HybridKind::sp3d2},
    {"sp3d2", HybridKind::sp3d2},
    {"sp\u00b3d", HybridKind::sp3d},
    {"sp3d", HybridKind::sp3d},
    {"sp\u00b3", HybridKind::sp3},
    {"sp\u00b2", HybridKind::sp2},
    {"sp3", HybridKind::sp3},
    {"sp2", HybridKind::sp2},
    {"sp", HybridKind::sp},
}};

// A plain range test: it ignores the locale and accepts bytes of the UTF-8 superscripts, which may
// be negative as char and must not be handed to std::isdigit.
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// m e^{i phase}, the phase in degrees; whole quarter turns exact, so that
// 0.7@90 is 0.7i and not 4.3e-17 + 0.7i.
std::complex<double> polar_degrees(double magnitude, double degrees) {
    // fmod keeps the sign of its first argument, so -90 stays -90 and is then lifted to 270,
    // giving -i; 450 becomes 90 and gives i.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0.0) turn += 360.0;
    if (turn == 0.0) return {magnitude, 0.0};
    if (turn == 90.0) return {0.0, magnitude};
    if (turn == 180.0) return {-magnitude, 0.0};
    if (turn == 270.0) return {0.0, -magnitude};
    const double a = turn * std::numbers::pi / 180.0;
    return {magnitude * std::cos(a), magnitude * std::sin(a)};
}

// One pass over one text, which is viewed and not copied, so it must outlive the parser. The
// cursor stays within 0 to t_.size(), as each step forward follows a check of what stands there.
class Parser {
  public:
    explicit Parser(std::string_view text) : t_(text) {}

    // The terms as written, or an error in error_.
    std::optional<State> run() {
        State s;
        skip_space();
        bool negative = false;
        // A sign before the first term is optional; between terms it is required.
        if (at('+') || at('-')) {
            negative = t_[pos_] == '-';
            ++pos_;
            skip_space();
        }
        while (true) {
            // Tested before a further term is read, so exactly max_state_terms pass and the
            // error's column is where the extra one starts.
            if (s.terms.size() == static_cast<std::size_t>(max_state_terms))
                return fail("a state has at most " + std::to_string(max_state_terms) + " terms");
            std::optional<Term> term = parse_term();
            if (!term) return std::nullopt;
            // The sign that joined the term is folded into its coefficient: "1s - 2i*2s" stores 1
            // and -2i.
            if (negative) term->coefficient = -term->coefficient;
            s.terms.push_back(*term);
            skip_space();
            // The end of the text is accepted only after a whole term. A trailing "+" goes round
            // again and fails in parse_term, as empty text does at column 1.
            if (pos_ == t_.size()) return s;
            if (!at('+') && !at('-')) return fail("expected + or - between terms");
            negative = t_[pos_] == '-';
            ++pos_;
            skip_space();
        }
    }

    const std::string& error() const { return error_; }

    // The first number of a coefficient that was written as more than 0
    // but is below the smallest double and so read as 0, as "column 1:
    // 1e-400"; empty when there was none.
    const std::string& underflow() const { return underflow_; }

  private:
    std::string_view t_;
    std::size_t pos_ = 0;
    std::string error_;
    std::string underflow_;

    // A coefficient's number read as 0 although a digit of it is not:
    // noted, so that a state left with no coefficient at all can say why.
    void note_underflow(double value, std::size_t start) {
        if (value != 0.0 || !underflow_.empty()) return;
        const std::string_view text = t_.substr(start, pos_ - start);
        // The exponent is cut off first, as its digits say nothing about the size of the mantissa:
        // 1e-400 is noted, 0e5 is a true zero and is not.
        const std::string_view digits = text.substr(0, text.find_first_of("eE"));
        if (digits.find_first_of("123456789") != std::string_view::npos)
            underflow_ =
                "column " + std::to_string(start + 1) + ": the coefficient " + std::string(text);
    }

    bool at(char c) const { return pos_ < t_.size() && t_[pos_] == c; }
    bool at_digit() const { return pos_ < t_.size() && digit(t_[pos_]); }
    bool starts(std::string_view s) const { return t_.substr(pos_).starts_with(s); }

    void skip_space() {
        while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t'))
            ++pos_;
    }

    std::nullopt_t fail(const std::string& why, std::size_t where) {
        // The first message wins, so an outer method cannot cover a more exact one from within.
        // Columns count bytes from 1, while where counts from 0.
        if (error_.empty()) error_ = "column " + std::to_string(where + 1) + ": " + why;
        return std::nullopt;
    }
    std::nullopt_t fail(const std::string& why) { return fail(why, pos_); }

    std::optional<Term> parse_term() {
        // The basis state must be tried first: "2p_z" starts with a digit and would otherwise be
        // read as the coefficient 2. A bare basis state has coefficient 1.
        if (std::optional<Basis> b = parse_basis()) return Term{{1.0, 0.0}, *b};
        // An error here means the text began as a basis state and broke off, so it is not tried
        // again as a coefficient.
        if (!error_.empty()) return std::nullopt;
        const std::optional<std::complex<double>> c = parse_coefficient();
        if (!c) return error_.empty() ? fail(std::string(expected_state)) : std::nullopt;
        skip_space();
        // The star is optional, but a number needs it or a space before a name that starts with a
        // digit: "21s" reads as 21 followed by "s", and fails.
        if (at('*')) {
            ++pos_;
            skip_space();
        }
        std::optional<Basis> b = parse_basis();
        if (!b) return error_.empty() ? fail(std::string(expected_state)) : std::nullopt;
        return Term{*c, *b};
    }

    // A basis state, or nullopt: with error_ empty when nothing here looks
    // like one (it may be a coefficient), with error_ set when it began as
    // one and went wrong.
    std::optional<Basis> parse_basis() {
        if (at('|')) return parse_triple(BasisKind::complex, '>');
        // "(" opens either a triple or a coefficient, so "(3,2,-1)" and "(1+2i)" are told apart by
        // looking ahead.
        if (at('(') && triple_ahead()) return parse_triple(BasisKind::real, ')');
        for (const HybridText& h : hybrid_texts)
            if (starts(h.text)) return parse_hybrid(h);
        for (const NamedText& n : named_texts())
            if (starts(n.text)) {
                pos_ += n.text.size();
                return Basis{BasisKind::real, n.q, {}};
            }
        return std::nullopt;
    }

    // "(" then an integer then ",": an (n, l, m), not a coefficient.
    bool triple_ahead() const {
        // Looks ahead with an index of its own and leaves pos_ alone, so parse_coefficient can
        // still start at the "(". "(0.5+i)" stops at the point and gives false.
        std::size_t p = pos_ + 1;
        const auto space = [&] {
            while (p < t_.size() && (t_[p] == ' ' || t_[p] == '\t'))
                ++p;
        };
        space();
        if (p < t_.size() && (t_[p] == '+' || t_[p] == '-')) ++p;
        if (p >= t_.size() || !digit(t_[p])) return false;
        while (p < t_.size() && digit(t_[p]))
            ++p;
        space();
        return p < t_.size() && t_[p] == ',';
    }

    // [sign] digits, as typed, or nullopt with the error set.
    std::optional<std::string_view> parse_int_text() {
        const std::size_t start = pos_;
        if (at('+') || at('-')) ++pos_;
        if (!at_digit()) {
            // Back to before the sign, so that the error names the column where the number should
            // begin.
            pos_ = start;
            return fail("expected a whole number");
        }
        while (at_digit())
            ++pos_;
        return t_.substr(start, pos_ - start);
    }

    static int clamped_int(std::string_view text) {
        const std::int64_t v = core::parse_int(text).value_or(0);
        // Clamped, because a bare cast can wrap into a believable number: 4294967299 would become
        // 3, but is held at INT_MAX.
        return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
    }

    std::optional<Basis> parse_triple(BasisKind kind, char close) {
        // Kept so that bad quantum numbers are reported at the opening character, not after the
        // closing one. The typed texts go along in shown because v may have been clamped.
        const std::size_t start = pos_;
        ++pos_;
        std::array<std::string, 3> shown;
        std::array<int, 3> v{};
        for (std::size_t k = 0; k < 3; ++k) {
            skip_space();
            if (k > 0) {
                if (!at(',')) return fail("expected ','");
                ++pos_;
                skip_space();
            }
            const std::optional<std::string_view> text = parse_int_text();
            if (!text) return std::nullopt;
            shown[k] = std::string(*text);
            v[k] = clamped_int(*text);
        }
        skip_space();
        if (!at(close)) return fail(std::string("expected '") + close + "'");
        ++pos_;
        const Nlm q{v[0], v[1], v[2]};
        if (const std::string p = nlm_problem(q, shown); !p.empty()) return fail(p, start);
        return Basis{kind, q, {}};
    }

    std::optional<Basis> parse_hybrid(const HybridText& h) {
        const std::size_t start = pos_;
        pos_ += h.text.size();
        skip_space();
        // From here on a hybrid is certain, so a missing colon or number is an error and not a
        // reason to try the named orbitals.
        if (!at(':')) return fail("expected ':' and the hybrid's number, as in sp3:1");
        ++pos_;
        skip_space();
        const std::size_t digits = pos_;
        while (at_digit())
            ++pos_;
        if (pos_ == digits) return fail("expected the hybrid's number, as in sp3:1");
        const std::string_view text = t_.substr(digits, pos_ - digits);
        const Hybrid hybrid{h.kind, clamped_int(text)};
        if (const std::string p = hybrid_problem(hybrid, std::string(text)); !p.empty())
            return fail(p, start);
        return Basis{BasisKind::hybrid, {}, hybrid};
    }

    // An unsigned number of the grammar, or nullopt (error set only when it
    // was one but too large for a double).
    std::optional<double> parse_number() {
        const std::size_t start = pos_;
        // Counts digits on both sides of the point, so "5." and ".5" are numbers and a lone "." is
        // not.
        std::size_t digits = 0;
        while (at_digit())
            ++pos_, ++digits;
        if (at('.')) {
            const std::size_t point = pos_++;
            while (at_digit())
                ++pos_, ++digits;
            if (digits == 0) pos_ = point;
        }
        if (digits == 0) {
            pos_ = start;
            return std::nullopt;
        }
        if (at('e') || at('E')) {
            std::size_t p = pos_ + 1;
            if (p < t_.size() && (t_[p] == '+' || t_[p] == '-')) ++p;
            // The exponent is taken only when a digit follows it; in "2e" the cursor stays on the
            // "e" and the number is 2.
            if (p < t_.size() && digit(t_[p])) {
                pos_ = p;
                while (at_digit())
                    ++pos_;
            }
        }
        const std::optional<double> v = core::parse_real(t_.substr(start, pos_ - start));
        if (!v) {
            pos_ = start;
            return std::nullopt;
        }
        if (!std::isfinite(*v)) return fail("the number is too large", start);
        return v;
    }

    // part = number [ "i" ] | "i" | number "@" [ sign ] number
    std::optional<std::complex<double>> parse_part() {
        if (at('i')) {
            ++pos_;
            return std::complex<double>{0.0, 1.0};
        }
        const std::size_t start = pos_;
        const std::optional<double> x = parse_number();
        if (!x) return std::nullopt;
        // Must come before skip_space, since the noted text runs from start to pos_. A phase is
        // not noted, as an angle of 0 does not remove the term.
        note_underflow(*x, start);
        skip_space();
        if (at('i')) {
            ++pos_;
            return std::complex<double>{0.0, *x};
        }
        if (at('@')) {
            ++pos_;
            skip_space();
            bool negative = false;
            if (at('+') || at('-')) {
                negative = t_[pos_] == '-';
                ++pos_;
            }
            const std::optional<double> phase = parse_number();
            if (!phase)
                return error_.empty() ? fail("expected the phase in degrees") : std::nullopt;
            // "2@-90" passes 2 and -90, which gives -2i.
            return polar_degrees(*x, negative ? -*phase : *phase);
        }
        return std::complex<double>{*x, 0.0};
    }

    std::optional<std::complex<double>> parse_coefficient() {
        // Without parentheses a coefficient is a single part, because a bare + or - would start
        // the next term; 1+2i has to be written (1+2i).
        if (!at('(')) return parse_part();
        ++pos_;
        std::complex<double> sum{0.0, 0.0};
        bool first = true;
        while (true) {
            skip_space();
            bool negative = false;
            if (at('+') || at('-')) {
                negative = t_[pos_] == '-';
                ++pos_;
                skip_space();
            } else if (!first) {
                return fail("expected +, - or ) in the coefficient");
            }
            const std::optional<std::complex<double>> part = parse_part();
            if (!part) return error_.empty() ? fail("expected a number or i") : std::nullopt;
            sum += negative ? -*part : *part;
            first = false;
            skip_space();
            if (at(')')) {
                ++pos_;
                // Finite parts can still add up to infinity, as 1e308 + 1e308 does.
                if (!std::isfinite(sum.real()) || !std::isfinite(sum.imag()))
                    return fail("the number is too large");
                return sum;
            }
        }
    }
};

} // namespace

StateParse parse_state(std::string_view text) {
    Parser p(text);
    std::optional<State> s = p.run();
    if (!s) return {std::nullopt, true, p.error()};
    // No coefficient at all is not a sum that cancels: say which it is.
    if (std::all_of(s->terms.begin(), s->terms.end(),
                    [](const Term& t) { return t.coefficient == std::complex<double>{}; }))
        return {std::nullopt, true,
                p.underflow().empty()
                    ? "every coefficient is 0, which leaves no state"
                    : p.underflow() +
                          " is below the smallest double (about 4.9e-324) and reads as 0, "
                          "which leaves no state"};
    // normalised reports a state it cannot scale by throwing; the message becomes the error field,
    // so callers handle it like a syntax error.
    try {
        Normalised n = normalised(*s);
        return {std::move(n.state), n.was_normalised, {}};
    } catch (const std::invalid_argument& e) {
        return {std::nullopt, true, e.what()};
    }
}

std::string state_text(const State& s) {
    std::string out;
    for (std::size_t k = 0; k < s.terms.size(); ++k) {
        const std::complex<double> c = s.terms[k].coefficient;
        bool negative = false;
        std::string coefficient;
        // A coefficient with one nonzero part at most gives up its sign to the joining " + " or "
        // - ". A zero coefficient is treated as real and keeps its number.
        if (c.imag() == 0.0 || c.real() == 0.0) {
            const bool imaginary = c.imag() != 0.0;
            const double v = imaginary ? c.imag() : c.real();
            negative = std::signbit(v);
            const double size = std::abs(v);
            // A size of 1 is left out: 1 gives "2p_z", -1 gives "-2p_z" and i gives "i*2p_z".
            if (size != 1.0) coefficient = core::number_text(size);
            if (imaginary) coefficient += "i";
            if (!coefficient.empty()) coefficient += "*";
        } else {
            // With both parts present the signs stay inside the parentheses, and the term is
            // joined by "+" even when its real part is negative.
            coefficient = "(" + core::number_text(c.real()) + (c.imag() < 0.0 ? "-" : "+") +
                          core::number_text(std::abs(c.imag())) + "i)*";
        }
        // The first term has no joiner, just a minus set against it when needed.
        if (k == 0)
            out += negative ? "-" : "";
        else
            out += negative ? " - " : " + ";
        out += coefficient + basis_text(s.terms[k].basis);
    }
    return out;
}

} // namespace orbitals

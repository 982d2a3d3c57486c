/*
 * Checks the window where an orbital, a data range and a resolution are entered, by filling its
 * fields and clicking its button as a user would, then reading the State and the boxes that
 * FakeDialogs recorded. A test makes its own State and FakeDialogs, and two windows made one after
 * the other on the same State show what carries over. The amount of available memory is replaced
 * by a fixed one, so the results do not depend on the machine.
 */
#include "app/condition_window.h"
#include "app/state.h"
#include "fake_dialogs.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace app;

namespace {
// 2^40 bytes, far more than the default resolution of 50 needs, so an ordinary press is not
// refused for memory unless a test sets a smaller amount.
constexpr std::uint64_t plenty = std::uint64_t{1} << 40;
// The window takes s and d by reference; the tests declare both before it, so they outlive it.
std::unique_ptr<ConditionWindow> window_for(State& s, FakeDialogs& d) {
    auto w = std::make_unique<ConditionWindow>(s, d);
    w->available_memory = [] { return plenty; };
    return w;
}
} // namespace

TEST(ConditionWindow, LayoutAndFirstContents) {
    State s;
    FakeDialogs d;
    auto w = window_for(s, d);
    EXPECT_EQ(w->windowTitle(), "Psicloud");
    EXPECT_EQ(w->size(), QSize(620, 460));
    EXPECT_EQ(w->selection->checkedId(), 1);
    EXPECT_EQ(w->max_r_in->text(), "30");
    EXPECT_EQ(w->resolution_in->text(), "50");
    EXPECT_EQ(w->max_r_unit_label->text(), QString::fromUtf8("( \u00d7 Bohr Radius )"));
    EXPECT_EQ(w->Title_label->pos(), QPoint(205, 10));
    EXPECT_EQ(w->max_r_in->pos(), QPoint(120, 335));
    EXPECT_EQ(w->max_r_label->pos(), QPoint(40, 338));
    EXPECT_EQ(w->calculation_button->pos(), QPoint(40, 413));
    EXPECT_EQ(w->calculation_button->text(), "Calculation");
    EXPECT_EQ(w->max_r_in->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The d and f columns are not in number order.
    struct Place {
        int no;
        int x, y;
        const char* caption;
    };
    // In the d column button 14 stands at y 92 and button 10 below it at 192; in the f column 26
    // stands at 130 and 25 at 155. A layout in plain number order would fail on these.
    const Place places[] = {{1, 30, 80, "1s"},
                            {5, 90, 155, "2p_z"},
                            {14, 240, 92, "3d_z\u00b2"},
                            {10, 240, 192, "3d_xy"},
                            {23, 400, 92, "4d_z\u00b2"},
                            {26, 490, 130, "4f_yz\u00b2"},
                            {25, 490, 155, "4f_xz\u00b2"},
                            {30, 490, 255, "4f_y(3x\u00b2-y\u00b2)"}};
    for (const auto& p : places) {
        const auto* b = w->selection->button(p.no);
        // Fatal, because the lines below dereference b.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->pos(), QPoint(p.x, p.y)) << p.no;
        EXPECT_EQ(b->text(), QString::fromUtf8(p.caption));
        // Button ids start at 1 and the array at 0, so id 14 is type_buttons[13].
        EXPECT_EQ(b, w->type_buttons[p.no - 1]);
    }
}

TEST(ConditionWindow, AcceptedPressStoresAndNextWindowShowsReals) {
    State s;
    FakeDialogs d;
    {
        // This window is destroyed at the end of the block, before the next one is made, so only
        // the State can carry the choice over.
        auto w = window_for(s, d);
        w->selection->button(13)->setChecked(true);
        w->calculation_button->click();
        EXPECT_TRUE(w->accepted());
    }
    EXPECT_TRUE(d.boxes.empty());
    EXPECT_EQ(s.orbital_No, 13);
    EXPECT_EQ(s.orbital_type, "3d_x\u00b2-y\u00b2");
    EXPECT_EQ(s.orbital_type_save, "3d_x2-y2");
    EXPECT_EQ(s.max_r.value, 30.0);
    EXPECT_EQ(s.drange_last->value, 30.0);
    auto next = window_for(s, d);
    EXPECT_EQ(next->selection->checkedId(), 13);
    // The first window shows "30"; a stored range is a real and comes back with its decimal point,
    // while the resolution stays an integer.
    EXPECT_EQ(next->max_r_in->text(), "30.0");
    EXPECT_EQ(next->resolution_in->text(), "50");
}

// A press stores the orbital, then the data range, then the resolution, and checks the bounds
// last. Text that does not parse ends the press at that field without a box: "12" with "50.0"
// stores the range but not the resolution. Numbers that parse are all stored before the box
// appears, as with "0" and "20".
TEST(ConditionWindow, FailuresKeepWhatWasStoredBeforeThem) {
    struct Case {
        const char* name;
        const char* max_r;
        const char* resolution;
        // What the press should leave behind: which of the two values reached the State, and
        // whether the "Out of Range" box was shown. With box false, no box at all may appear.
        bool max_r_stored, resolution_stored, box;
    };
    const Case cases[] = {
        {"data range not a number", "abc", "20", false, false, false},
        {"empty data range", "", "20", false, false, false},
        {"resolution with a point", "12", "50.0", true, false, false},
        {"data range zero", "0", "20", true, true, true},
        // Beyond the largest real: a number, and out of range like 1e-400 (zero).
        {"data range beyond the largest real", "1e400", "20", true, true, true},
        {"data range below the smallest real", "1e-400", "20", true, true, true},
        {"negative resolution", "12", "-1", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State s;
        FakeDialogs d;
        auto w = window_for(s, d);
        w->selection->button(14)->setChecked(true);
        w->max_r_in->setText(c.max_r);
        w->resolution_in->setText(c.resolution);
        w->calculation_button->click();
        EXPECT_FALSE(w->accepted());
        EXPECT_EQ(s.orbital_No, 14);
        EXPECT_EQ(s.orbital_type_save, "3d_z2");
        // A fresh State holds 30 and 50, so a value counts as stored once it differs from them. A
        // new case that expects storing must use other numbers.
        EXPECT_EQ(s.max_r_last.value != 30.0, c.max_r_stored);
        EXPECT_EQ(s.drange_last.has_value(), c.max_r_stored);
        EXPECT_EQ(s.resolution_last != 50, c.resolution_stored);
        EXPECT_EQ(s.resolution, s.resolution_last);
        EXPECT_EQ(d.out_of_range_shown(), c.box);
        if (!c.box) {
            EXPECT_TRUE(d.boxes.empty());
        }
        // Corrected, the next press goes through.
        w->max_r_in->setText(" 1e1 ");
        // The smallest resolution accepted here; the range " 1e1 " also shows that surrounding
        // spaces and exponents are read, giving 10.
        w->resolution_in->setText("1");
        w->calculation_button->click();
        EXPECT_TRUE(w->accepted());
        EXPECT_EQ(s.max_r.value, 10.0);
        EXPECT_EQ(s.resolution, 1);
    }
}

TEST(ConditionWindow, ReturnPressesNothing) {
    State s;
    FakeDialogs d;
    auto w = window_for(s, d);
    w->show();
    w->max_r_in->setFocus();
    QTest::keyClick(w->max_r_in, Qt::Key_Return);
    EXPECT_FALSE(w->accepted());
    // Even a refused press stores this name, as the failure cases above show, so its absence
    // proves that no press began.
    EXPECT_FALSE(s.orbital_type_save.has_value());
}

TEST(ConditionWindow, ResolutionBeyondMemoryIsRefusedWithWhatItNeeds) {
    State s;
    FakeDialogs d;
    auto w = window_for(s, d);
    w->available_memory = [] { return std::uint64_t{100} * 1000 * 1000; };
    w->resolution_in->setText("200"); // 401^3 points
    w->calculation_button->click();
    EXPECT_FALSE(w->accepted());
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].title, "Error");
    // 401^3 is 64,481,201 points, so 2.06 GB comes to about 32 bytes a point, four times the 8
    // bytes of a sample value alone. Sizes are in decimal units: 100 * 1000 * 1000 bytes reads as
    // 100 MB.
    EXPECT_EQ(d.boxes[0].message.toStdString(), "Resolution 200 needs about 2.06 GB of memory, but "
                                                "only 100 MB is available. Please choose a smaller "
                                                "resolution.");
    EXPECT_EQ(s.resolution, 200); // stored before the check, as every value is
    // 101^3 points at about 32 bytes each take some 33 MB, which fits in the same 100 MB; the
    // refusal leaves the window usable.
    w->resolution_in->setText("50");
    w->calculation_button->click();
    EXPECT_TRUE(w->accepted());
    // A resolution whose table cannot even be counted is refused too, named
    // as typed (beyond 64 bits it is held clamped).
    auto w2 = window_for(s, d);
    // Larger than 2^64, about 1.8e19, so it is refused even with plenty available. The message
    // repeats the digits without the spaces around them.
    w2->resolution_in->setText(" 99999999999999999999 ");
    w2->calculation_button->click();
    EXPECT_FALSE(w2->accepted());
    EXPECT_EQ(d.boxes.back().message.toStdString(),
              "Resolution 99999999999999999999 needs more memory than any computer has. Please "
              "choose a smaller "
              "resolution.");
}

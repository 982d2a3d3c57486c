/*
 * Checks run_view_frame, which takes the window's field texts into the State and decides whether a
 * view may be drawn. The tests together pin its order: visual_type is set early, texts are read
 * and stored, a third axis is matched to a plane, the grid and axis choices are stored, and the
 * range test follows. Where a run stopped therefore shows in which State members changed.
 */
#include "app/state.h"
#include "app/view_frame.h"
#include "fake_dialogs.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace app;

namespace {
// With the default arguments the grid step div is 30 / 50 = 0.6.
State pass_state(double max_r = 30.0, std::int64_t R = 50) {
    State s;
    s.max_r = s.max_r_last = Number::of_real(max_r);
    s.resolution = R;
    s.div = max_r / static_cast<double>(R);
    return s;
}
// Filled by position, so the order must follow ViewFields. The values are within bounds for a
// max_r of 30, so changing one text tests that text alone.
ViewFields defaults() {
    return {"30.0", "2", "0.5", "30", "0", 0, 1};
}
} // namespace

TEST(ViewFrame, InclusiveBoundsOfEveryView) {
    struct Case {
        ViewKind kind;
        const char* field; // which text to change
        const char* text;
        bool passes;
    };
    const Case cases[] = {
        {ViewKind::dot, "isovalue", "1", true},
        {ViewKind::dot, "isovalue", "10", true},
        {ViewKind::dot, "isovalue", "0.9", false},
        {ViewKind::xy, "isovalue", "10.5", false},
        {ViewKind::dot, "drange", "0", true},
        {ViewKind::surface, "drange", "30", true},
        {ViewKind::yz, "drange", "-1", false},
        {ViewKind::dot, "drange", "30.5", false},
        {ViewKind::dot, "dot_size", "0.1", true},
        {ViewKind::dot, "dot_size", "10", true},
        {ViewKind::dot, "dot_size", "0.05", false},
        {ViewKind::dot, "dot_size", "20", false},
        {ViewKind::surface, "opacity", "0", true},
        {ViewKind::surface, "opacity", "100", true},
        {ViewKind::surface, "opacity", "101", false},
        {ViewKind::xz, "third_axis", "-30", true},
        {ViewKind::xy, "third_axis", "30", true},
        {ViewKind::xy, "third_axis", "30.01", false},
        // Beyond the largest real is still a number, too large for any bound.
        {ViewKind::dot, "isovalue", "1e400", false},
        {ViewKind::xy, "isovalue", "-1e400", false},
        {ViewKind::surface, "drange", "1e400", false},
        {ViewKind::dot, "drange", "-1e400", false},
        {ViewKind::dot, "dot_size", "1e400", false},
        {ViewKind::surface, "opacity", "1e400", false},
        {ViewKind::yz, "third_axis", "1e400", false},
        {ViewKind::xz, "third_axis", "-1e400", false},
        // Each view tests only its own third value.
        {ViewKind::dot, "opacity", "150", true},
        {ViewKind::xy, "dot_size", "20", true},
        {ViewKind::surface, "third_axis", "99", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        State s = pass_state();
        FakeDialogs d;
        ViewFields f = defaults();
        const std::string field = c.field;
        QString* target = field == "isovalue"   ? &f.isovalue
                          : field == "drange"   ? &f.drange
                          : field == "dot_size" ? &f.dot_size
                          : field == "opacity"  ? &f.opacity
                                                : &f.third_axis;
        *target = c.text;
        const auto r = run_view_frame(s, c.kind, f, d, nullptr);
        EXPECT_EQ(r.has_value(), c.passes);
        EXPECT_EQ(d.out_of_range_shown(), !c.passes);
        EXPECT_EQ(s.visual_type, core::visual_type(c.kind));
    }
}

// The stored form shows which texts were read: "2" comes back as "2.0", while an opacity still
// written "30" was not touched. The grid and axis choices are kept although Dot Size 20 is over
// its limit of 10.
TEST(ViewFrame, ValuesAreStoredAsReadEvenWhenRefused) {
    State s = pass_state();
    FakeDialogs d;
    ViewFields f = defaults();
    f.dot_size = "20";
    f.selectionG = 1;
    f.selectionA = 0;
    EXPECT_FALSE(run_view_frame(s, ViewKind::dot, f, d, nullptr));
    EXPECT_EQ(number_text(s.dot_size_last), "20.0");
    EXPECT_EQ(number_text(s.isovalue_last), "2.0");
    EXPECT_EQ(number_text(*s.drange_last), "30.0");
    EXPECT_EQ(s.grid_flag, 1);
    EXPECT_EQ(s.axis_flag, 0);
    EXPECT_EQ(number_text(s.opacity_last), "30"); // not read by the dot cloud
}

// The data range is read before the isovalue and so is stored; "two" then stops the run, leaving
// isovalue_last at its starting 2 and the grid choice unread.
TEST(ViewFrame, TextThatIsNoNumberEndsAtItsFieldWithoutBox) {
    State s = pass_state();
    FakeDialogs d;
    s.visual_type = "xy";
    ViewFields f = defaults();
    f.isovalue = "two";
    f.selectionG = 1;
    EXPECT_FALSE(run_view_frame(s, ViewKind::surface, f, d, nullptr));
    EXPECT_TRUE(d.boxes.empty());
    EXPECT_EQ(s.visual_type, "3D");
    EXPECT_TRUE(s.drange_last.has_value());
    EXPECT_EQ(number_text(s.isovalue_last), "2");
    EXPECT_EQ(s.grid_flag, 0);
}

// The quotient by the step is rounded, then multiplied back: 0.75 / 0.5 = 1.5 goes to 2 and gives
// 1.0, and 1.25 / 0.5 = 2.5 also goes to 2.
TEST(ViewFrame, ThirdAxisSnapsToTheNearestPlaneHalvesToEven) {
    struct Case {
        const char* text;
        double rev;
    };
    // Grid step 0.5 (data range 25, resolution 50).
    const Case cases[] = {{"0.25", 0.0},  {"0.75", 1.0},  {"1.25", 1.0},
                          {"-0.25", 0.0}, {"0.2", 0.0},   {"-0.3", -0.5},
                          {"25", 25.0},   {"-25", -25.0}, {"1.75", 2.0}};
    for (const auto& c : cases) {
        State s = pass_state(25.0, 50);
        FakeDialogs d;
        ViewFields f = defaults();
        // The default 30.0 would be over this pass's limit of 25 and be refused.
        f.drange = "25";
        f.third_axis = c.text;
        ASSERT_TRUE(run_view_frame(s, ViewKind::xy, f, d, nullptr)) << c.text;
        EXPECT_EQ(s.third_axis_rev, c.rev) << c.text;
        // EXPECT_EQ takes -0.0 as equal to 0.0, so the sign of a zero, as -0.25 could leave
        // behind, needs its own test.
        EXPECT_FALSE(std::signbit(s.third_axis_rev) && c.rev == 0.0) << c.text;
    }
}

// 1e300 / 1e-300 is past the largest double, so there is no plane to round to. The run ends before
// the range test, hence no box, and before the grid choice is stored, but the typed number is
// kept.
TEST(ViewFrame, ThirdAxisWithoutNearestPlaneEndsTheRun) {
    State s = pass_state(1e-300, 1);
    s.div = 1e-300;
    FakeDialogs d;
    ViewFields f = defaults();
    f.third_axis = "1e300"; // the quotient overflows
    f.selectionG = 1;
    EXPECT_FALSE(run_view_frame(s, ViewKind::xz, f, d, nullptr));
    EXPECT_TRUE(d.boxes.empty());
    EXPECT_EQ(s.third_axis_last.value, 1e300);
    EXPECT_EQ(s.grid_flag, 0);
}

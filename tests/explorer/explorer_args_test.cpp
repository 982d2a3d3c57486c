// psicloud-explorer's command line, run as the real program (its path comes
// from CMake): what it does not take is refused in one line with exit status
// 2 before any window opens, as psicloud-export refuses; what it takes (its
// own options and Qt's, such as -platform) still passes.
#include "support/run_program.h"

#include <QDir>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

test_support::ProgramRun run_explorer(const QStringList& args) {
    test_support::RunSetup setup;
    setup.in_child = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A program that opened its window would run until the window was
        // closed: the alarm ends it (the signal outlives exec), so that the
        // row fails at once instead of at the runner's two minutes.
        ::alarm(20);
    };
    return test_support::run_program(QStringLiteral(PSICLOUD_EXPLORER_PATH), args, QDir::tempPath(),
                                     setup);
}

} // namespace

// Anything but its own options and Qt's: refused in one line naming it, and
// only it, whatever stands beside it (a valid state, Qt's -platform in
// either spelling, -style with its value).
TEST(ExplorerArgs, AnUnknownArgumentIsRefusedInOneLine) {
    struct Case {
        QStringList args;
        QString named;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"--state", "2p_z", "--bogus"}, "--bogus"},
        {{"--state=1s", "--stat"}, "--stat"},
        {{"-platform", "offscreen", "--bogus"}, "--bogus"},
        {{"--platform", "offscreen", "-bogus"}, "-bogus"},
        {{"-style", "fusion", "--nope"}, "--nope"},
        {{"2p_z"}, "2p_z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const test_support::ProgramRun r = run_explorer(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QLatin1Char('\n'))) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("psicloud-explorer: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1Char('"') + c.named + QLatin1Char('"')))
            << r.err.toStdString();
    }
}

// What it took before still answers as it did: --help and --version on
// standard output with status 0, a state that does not read refused.
TEST(ExplorerArgs, ItsOwnOptionsStillAnswer) {
    const test_support::ProgramRun help = run_explorer({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: psicloud-explorer")) << help.out.toStdString();
    const test_support::ProgramRun version = run_explorer({"-platform", "offscreen", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("psicloud-explorer ")) << version.out.toStdString();
    const test_support::ProgramRun state = run_explorer({"--state", "2q"});
    EXPECT_EQ(state.status, 2);
    EXPECT_TRUE(state.err.startsWith("psicloud-explorer: --state: ")) << state.err.toStdString();
}

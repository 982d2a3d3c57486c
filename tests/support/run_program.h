#pragma once
// Running a program under test: its exit status and what it printed, and a
// failed test (never a hang, never a made-up exit status) when it does not
// finish within two minutes or does not start at all.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace test_support {

struct ProgramRun {
    int status = -1; // the exit code; -1 when it crashed, hung or never ran
    QByteArray out;
    QString err;
};

// Runs `program` with `args` in the folder `dir`. With `file_size_limit`,
// every write of the program past that many bytes fails (EFBIG) the way a
// write to a full disk does; the limit is set in the child just before the
// program starts, with SIGXFSZ ignored there, as it would otherwise end the
// program instead of failing the write.
inline ProgramRun run_program(const QString& program, const QStringList& args, const QString& dir,
                              std::optional<rlim_t> file_size_limit = {}) {
    QProcess p;
    p.setWorkingDirectory(dir);
    if (file_size_limit)
        p.setChildProcessModifier([limit = *file_size_limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit bytes{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &bytes);
        });
    p.start(program, args);
    ProgramRun r;
    // QProcess would otherwise report the exit status of no exit at all, a
    // normal one with code 0.
    if (!p.waitForFinished(120000)) {
        const std::string what = p.state() == QProcess::NotRunning
                                     ? "did not run: " + p.errorString().toStdString()
                                     : "still running after 2 minutes";
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                      << what;
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace test_support

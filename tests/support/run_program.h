#pragma once
// Running a program under test: its exit status and what it printed, and a
// failed test (never a hang, never a made-up exit status) when it does not
// finish within two minutes or does not start at all. The one runner of the
// tests that start programs.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace test_support {

struct ProgramRun {
    int status = -1; // the exit code; -1 when it crashed, hung or never ran
    QByteArray out;  // empty when the output went to a file (RunSetup::out_file)
    QString err;
};

// How a program is started besides its arguments and folder.
struct RunSetup {
    // Every write of the program past this many bytes fails (EFBIG) the way
    // a write to a full disk does; the limit is set in the child just before
    // the program starts, with SIGXFSZ ignored there, as it would otherwise
    // end the program instead of failing the write.
    std::optional<rlim_t> file_size_limit;
    // The standard output sent to this file, as a shell's `>> out` (append)
    // or `> out` does.
    QString out_file;
    bool append = false;
    // Run in the child just before the program starts (after the limit).
    std::function<void()> in_child;
};

// Runs `program` with `args` in the folder `dir`.
inline ProgramRun run_program(const QString& program, const QStringList& args, const QString& dir,
                              const RunSetup& setup) {
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!setup.out_file.isEmpty())
        p.setStandardOutputFile(setup.out_file,
                                setup.append ? QIODevice::Append : QIODevice::Truncate);
    if (setup.file_size_limit || setup.in_child)
        p.setChildProcessModifier([limit = setup.file_size_limit, in_child = setup.in_child] {
            if (limit) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit bytes{*limit, *limit};
                ::setrlimit(RLIMIT_FSIZE, &bytes);
            }
            if (in_child) in_child();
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

inline ProgramRun run_program(const QString& program, const QStringList& args, const QString& dir,
                              std::optional<rlim_t> file_size_limit = {}) {
    RunSetup setup;
    setup.file_size_limit = file_size_limit;
    return run_program(program, args, dir, setup);
}

// The bytes of the file at `path`; empty when it cannot be read.
inline QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace test_support

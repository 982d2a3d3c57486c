// psicloud-export: the pictures of the desktop program and the sampled data,
// without a window, for scripts, batch runs and machines with no display.
#include "cli/export_args.h"
#include "cli/export_run.h"
#include "core/output_file.h"
#include "core/version.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Standard error carries the progress and, when something fails, one line
// in plain words that says which file and why. Qt and the image libraries
// underneath it report their own troubles there too ("libpng error: ...",
// a missing XDG_RUNTIME_DIR under cron or ssh); whatever they report also
// reaches us as a failed call, which our own line explains. So their notes
// and warnings are dropped; only a critical or fatal message, which no call
// of ours would report, gets through.
void quiet_libraries(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fputs(qFormatLogMessage(type, context, message).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// A standard stream that was closed (`>&-` in the shell) would be taken by
// the next file the program opens, and whatever is written to the stream
// would land in that file. Each closed one is held by /dev/null opened for
// reading only, so that a write to it fails (EBADF) and is told as a failed
// write instead.
void hold_closed_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd) {
                ::dup2(held, fd);
                ::close(held);
            }
        }
}
} // namespace

int main(int argc, char** argv) {
    hold_closed_streams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::parse_export_args(args);
    if (!parsed.options) {
        std::fprintf(stderr, "psicloud-export: %s\n", parsed.error.c_str());
        return 2;
    }
    const cli::ExportOptions& options = *parsed.options;
    // A reader that goes away (a pipe into head, say) makes the write fail
    // with EPIPE, which is reported like any failed write, instead of ending
    // the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // An interrupted run (Ctrl-C, a kill, a closed terminal) leaves no
    // hidden temporary files and no half-replaced set of outputs behind.
    core::remove_temporary_files_on_signals();
    if (options.help) {
        std::fputs(cli::export_help_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("psicloud-export %s\n", core::version);
        return 0;
    }
    // Missing folders and a resolution beyond the memory are refused before
    // Qt starts, so the refusal is the only line on standard error.
    if (const cli::RunResult checked = cli::check_before_run(options); checked.status != 0) {
        std::fprintf(stderr, "psicloud-export: %s\n", checked.error.c_str());
        return checked.status;
    }

    // A time late enough to cost the state's numbers some of their digits
    // is used, and said once, before anything else of the run.
    if (!options.time_warning.empty()) std::fprintf(stderr, "%s\n", options.time_warning.c_str());

    // Fonts and painting need a QGuiApplication; the offscreen platform gives
    // one without a display. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name: our arguments are not Qt's to interpret.
    qInstallMessageHandler(quiet_libraries);
    // The same arguments give the same files: Qt's hash order (which decides,
    // say, the order of the fonts in a PDF) is otherwise new in every run.
    QHashSeed::setDeterministicGlobalSeed();
    int qt_argc = 1;
    QGuiApplication qt(qt_argc, argv);

    const cli::RunResult result = cli::run_export(options, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    // A failure says why in one line; a pipe whose reader went away is told
    // by the exit status alone.
    if (result.status != 0 && !result.error.empty())
        std::fprintf(stderr, "psicloud-export: %s\n", result.error.c_str());
    return result.status;
}

// psicloud-explorer: every state, view and file of Psicloud in one window.
#include "core/version.h"
#include "explorer/dialogs.h"
#include "explorer/explorer_window.h"
#include "orbitals/state_parse.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "Usage: psicloud-explorer [--state EXPR]\n"
    "Shows hydrogen and hydrogen-like states in one window: the named orbitals, any\n"
    "(n, l, m) up to n = 30, complex eigenstates, superpositions moving in time,\n"
    "hybrids and ions, as dot clouds, surfaces, planes and radial plots.\n\n"
    "  --state EXPR  open on this state, in psicloud-export's --state grammar,\n"
    "                such as \"0.6*1s + 0.8*2p_z\" or \"|3,2,1>\"\n"
    "  -h, --help    this text\n"
    "  --version     the version\n";

// Qt's messages while the application starts (a runtime folder it had to
// make up, say), held back until the arguments are known to be good: a
// refused argument is then said alone, in its one line. A fatal message is
// never held, as the program ends with it.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> held;
QtMessageHandler qt_handler = nullptr;

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        qt_handler(type, context, text);
        return;
    }
    held.push_back({type, QByteArray(context.category), text});
}

void release_messages() {
    qInstallMessageHandler(qt_handler);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        qt_handler(m.type, context, m.text);
    }
    held.clear();
}

} // namespace

int main(int argc, char** argv) {
    // Our arguments are read first; Qt's own (-platform, ...) pass through.
    std::string state;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("psicloud-explorer %s\n", core::version);
            return 0;
        }
        if (arg == "--state" || arg.rfind("--state=", 0) == 0) {
            if (arg == "--state" && k + 1 >= argc) {
                std::fputs("psicloud-explorer: --state needs a state, such as 2p_z\n", stderr);
                return 2;
            }
            state = arg == "--state" ? argv[++k] : arg.substr(std::strlen("--state="));
            const orbitals::StateParse parsed = orbitals::parse_state(state);
            if (!parsed.state) {
                std::fprintf(stderr, "psicloud-explorer: --state: %s\n", parsed.error.c_str());
                return 2;
            }
        }
    }
    // Qt takes its own options (-platform, -style, ... in either spelling)
    // out of argv as the application starts; whatever is left that is not
    // ours was never an option of this program, and a window opened over a
    // mistyped option would hide the mistake.
    qt_handler = qInstallMessageHandler(hold_message);
    QApplication app(argc, argv);
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--state") {
            ++k;
        } else if (arg.rfind("--state=", 0) != 0) {
            std::fprintf(stderr,
                         "psicloud-explorer: unknown %s \"%s\"; see psicloud-explorer --help\n",
                         arg.rfind('-', 0) == 0 ? "option" : "argument", arg.c_str());
            return 2;
        }
    }
    release_messages();
    QApplication::setApplicationName(QStringLiteral("psicloud-explorer"));
    QApplication::setOrganizationName(QStringLiteral("psicloud"));
    QApplication::setApplicationVersion(QString::fromLatin1(core::version));
    QApplication::setDesktopFileName(QStringLiteral("io.github.psicloud.explorer"));
    explorer::QtDialogs dialogs;
    explorer::ExplorerWindow window(dialogs, QString::fromStdString(state));
    window.show();
    return app.exec();
}

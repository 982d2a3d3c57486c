#include "app/retry_loop.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    // The program takes no arguments and reads no settings: every start is
    // the same, with the built-in defaults.
    return app::run_program();
}

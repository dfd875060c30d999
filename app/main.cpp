// SPDX-License-Identifier: Apache-2.0
#include <QApplication>
#include <QString>

#include "app/zivevu.h"

namespace {
// The window is never deleted: it lives until the process ends. Holding it here keeps it
// reachable at exit, so leak checkers do not report it as lost.
ZIVevu *mainWindow = nullptr;
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Lets the desktop match the window to its entry and icon, wherever it was started from.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Velmora"));
    mainWindow = new ZIVevu;
    mainWindow->show();
    // The application quits when its last window closes.
    return app.exec();
}

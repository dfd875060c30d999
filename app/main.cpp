// SPDX-License-Identifier: Apache-2.0
#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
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
    // The desktop entry's name, which is also its icon's name in the theme.
    const QString appId = QStringLiteral("io.github.velmora.Velmora");
    // Lets the desktop match the window to its entry and icon, wherever it was started from.
    QGuiApplication::setDesktopFileName(appId);
    mainWindow = new ZIVevu;
    // The window's icon file is looked for in the working folder, which holds it only in the
    // source tree. Started from a menu, the installed icon stands in: the desktop theme's (which
    // may restyle it), else the file installed into hicolor, for a session without a theme.
    if (mainWindow->windowIcon().availableSizes().isEmpty()) {
        const QString installed =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("icons/hicolor/64x64/apps/%1.png").arg(appId));
        mainWindow->setWindowIcon(
            QIcon::fromTheme(appId, installed.isEmpty() ? QIcon() : QIcon(installed)));
    }
    mainWindow->show();
    // The application quits when its last window closes.
    return app.exec();
}

// SPDX-License-Identifier: Apache-2.0
// Linked with the program's own main: once the window is on screen, report what start-up made
// of it and close it the way a user would, so the test sees the real exit status.

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QSize>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void closeWhenShown()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qstrcmp(window->metaObject()->className(), "ZIVevu") != 0 || !window->isVisible())
                continue;
            const auto *area = window->findChild<QTextEdit *>(QStringLiteral("textEdit"));
            const QList<QSize> sizes = window->windowIcon().availableSizes();
            const QString icon = sizes.isEmpty() ? QStringLiteral("none")
                                                 : QStringLiteral("%1x%2")
                                                       .arg(sizes.first().width())
                                                       .arg(sizes.first().height());
            std::printf("shown at %d %d size %d %d icon %s text %s\n", window->x(), window->y(),
                        window->width(), window->height(), qPrintable(icon),
                        area ? qPrintable(area->toPlainText()) : "?");
            std::fflush(stdout);
            poll->stop();
            window->close();
            return;
        }
    });
    poll->start(10);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(closeWhenShown)

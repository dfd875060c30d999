// SPDX-License-Identifier: Apache-2.0
// The baseline for start-up: a Qt Widgets program that shows one empty window. With --label the
// window holds one line of text, which is what it costs to start the font system at all.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("File"), &window));
    window.show();
    return app.exec();
}

#include <QApplication>

#include "app/zivevu.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Lives until the process ends; the application quits when its last window closes.
    auto *window = new ZIVevu;
    window->show();
    return app.exec();
}

// SPDX-License-Identifier: Apache-2.0
// Start-up as a user gets it: the real main in its own process, on screens of chosen sizes,
// from a folder with or without the icon, with or without an installed icon.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void placesTheWindowAndExitsCleanly_data();
    void placesTheWindowAndExitsCleanly();
};

void StartupTest::placesTheWindowAndExitsCleanly_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<bool>("fromSourceTree");
    QTest::addColumn<bool>("iconInstalled");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("icon");

    // (1024 - 443) / 2 = 290 and (768 - 345) / 2 - 50 = 161.
    QTest::newRow("1024x768, from the source tree")
        << 1024 << 768 << true << false << QPoint(290, 161) << QStringLiteral("64x64");
    // A screen lower than the window: (300 - 345) / 2 truncates to -22, less 50 is -72.
    QTest::newRow("1024x300, elsewhere")
        << 1024 << 300 << false << false << QPoint(290, -72) << QStringLiteral("none");
    QTest::newRow("1920x1080, elsewhere")
        << 1920 << 1080 << false << false << QPoint(738, 317) << QStringLiteral("none");
    QTest::newRow("installed, from a menu")
        << 1024 << 768 << false << true << QPoint(290, 161) << QStringLiteral("32x32");
    QTest::newRow("installed, from the source tree")
        << 1024 << 768 << true << true << QPoint(290, 161) << QStringLiteral("64x64");
}

namespace {

// The icon as the package installs it into hicolor, but drawn at 32x32, so that the window's
// icon tells which file it came from.
bool installIcon(const QString &dataDir)
{
    const QString apps = dataDir + QStringLiteral("/icons/hicolor/64x64/apps");
    if (!QDir().mkpath(apps))
        return false;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image.save(apps + QStringLiteral("/io.github.velmora.Velmora.png"));
}

} // namespace

void StartupTest::placesTheWindowAndExitsCleanly()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    QFETCH(bool, fromSourceTree);
    QFETCH(bool, iconInstalled);
    QFETCH(QPoint, position);
    QFETCH(QString, icon);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":%1,"
                                  "\"height\":%2,\"logicalDpi\":96,\"logicalBaseDpi\":96,"
                                  "\"dpr\":1}]}")
                       .arg(screenWidth)
                       .arg(screenHeight)
                       .toUtf8());
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    // Installed icons are looked for under these only, so one installed on this machine is
    // never found by accident.
    const QString data = dir.filePath(QStringLiteral("share"));
    QVERIFY(QDir().mkpath(data));
    if (iconInstalled)
        QVERIFY(installIcon(data));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), data);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(fromSourceTree ? QStringLiteral(VELMORA_SOURCE_DIR) : dir.path());
    program.start(QStringLiteral(STARTUP_PROBE), {});
    QVERIFY2(program.waitForFinished(30000), "the window was never shown and closed");
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));

    const QRegularExpression shown(
        QStringLiteral("^shown at (-?\\d+) (-?\\d+) size (\\d+) (\\d+) icon (\\S+) text (.*)\\n$"));
    const QRegularExpressionMatch m = shown.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out + err));
    // The designed size; the positions above hold for it.
    QCOMPARE(QSize(m.captured(3).toInt(), m.captured(4).toInt()), QSize(443, 345));
    QCOMPARE(QPoint(m.captured(1).toInt(), m.captured(2).toInt()), position);
    QCOMPARE(m.captured(5), icon);
    QCOMPARE(m.captured(6),
             QStringLiteral("paste here one, raw amino acid sequence of analysed protein "
                            "(peptide) - uppercase leters counts only"));
    // Nothing to report: a missing icon is silent.
    QVERIFY2(!err.contains(QStringLiteral("ip_64")), qPrintable(err));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"

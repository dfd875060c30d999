// SPDX-License-Identifier: Apache-2.0
// Start-up as a user gets it: the real main in its own process, on screens of chosen sizes,
// from a folder with or without the icon.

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
    QTest::addColumn<QPoint>("position");

    // (1024 - 443) / 2 = 290 and (768 - 345) / 2 - 50 = 161.
    QTest::newRow("1024x768, from the source tree") << 1024 << 768 << true << QPoint(290, 161);
    // A screen lower than the window: (300 - 345) / 2 truncates to -22, less 50 is -72.
    QTest::newRow("1024x300, elsewhere") << 1024 << 300 << false << QPoint(290, -72);
    QTest::newRow("1920x1080, elsewhere") << 1920 << 1080 << false << QPoint(738, 317);
}

void StartupTest::placesTheWindowAndExitsCleanly()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    QFETCH(bool, fromSourceTree);
    QFETCH(QPoint, position);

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
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(fromSourceTree ? QStringLiteral(VELMORA_SOURCE_DIR) : dir.path());
    program.start(QStringLiteral(STARTUP_PROBE), {});
    QVERIFY2(program.waitForFinished(30000), "the window was never shown and closed");
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));

    const QRegularExpression shown(
        QStringLiteral("^shown at (-?\\d+) (-?\\d+) size (\\d+) (\\d+) icon (\\d) text (.*)\\n$"));
    const QRegularExpressionMatch m = shown.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out + err));
    // The designed size; the positions above hold for it.
    QCOMPARE(QSize(m.captured(3).toInt(), m.captured(4).toInt()), QSize(443, 345));
    QCOMPARE(QPoint(m.captured(1).toInt(), m.captured(2).toInt()), position);
    QCOMPARE(m.captured(5) == QLatin1String("1"), fromSourceTree);
    QCOMPARE(m.captured(6),
             QStringLiteral("paste here one, raw amino acid sequence of analysed protein "
                            "(peptide) - uppercase leters counts only"));
    // Nothing to report: a missing icon is silent.
    QVERIFY2(!err.contains(QStringLiteral("ip_64")), qPrintable(err));
}

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"

// SPDX-License-Identifier: Apache-2.0
// How a file's bytes become text and how text reaches the disk, without the window. Every file
// the tests make or change lives in a temporary folder of their own; devices are made there too.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/textfile.h"
#include "tests/app/scratchfiles.h"

using velmora::TextEncoding;

Q_DECLARE_METATYPE(velmora::TextEncoding)

using scratch::fileBytes;
using scratch::FileSizeLimit;
using scratch::makeSocket;
using scratch::putFile;

namespace {

QByteArray bytesOf(const char *data, qsizetype size)
{
    return QByteArray(data, size);
}

mode_t fileType(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}

} // namespace

class TextFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void decodesByMarkOrValidity_data();
    void decodesByMarkOrValidity();

    void readsRegularFileAsStored_data();
    void readsRegularFileAsStored();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void refusesOversizedFile();

    void textToSaveIsThePlainText_data();
    void textToSaveIsThePlainText();
    void writesTextAsIs_data();
    void writesTextAsIs();
    void replacesExistingFileWhole();
    void failedWriteLeavesOldFile_data();
    void failedWriteLeavesOldFile();
    void writesThroughSymbolicLink_data();
    void writesThroughSymbolicLink();
    void writesDeviceInPlace_data();
    void writesDeviceInPlace();
    void writesPipeInPlace();

    void roundTripKeepsTextAndBytes_data();
    void roundTripKeepsTextAndBytes();

private:
    QString path(const QString &name) const { return dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> dir;
};

void TextFileTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TextFileTest::decodesByMarkOrValidity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<bool>("mark");
    QTest::addColumn<int>("zeroAt");
    QTest::addColumn<bool>("replaced");

    const QString accented = QStringLiteral("Prot\u00e9ine");
    QTest::newRow("empty") << QByteArray() << QString() << TextEncoding::Utf8 << false << -1
                           << false;
    QTest::newRow("ASCII with CRLF kept as stored")
        << QByteArray("MKV\r\nACD\r\n") << QStringLiteral("MKV\r\nACD\r\n") << TextEncoding::Utf8
        << false << -1 << false;
    QTest::newRow("UTF-8 accent") << QByteArray("Prot\xC3\xA9ine") << accented << TextEncoding::Utf8
                                  << false << -1 << false;
    QTest::newRow("Latin-1 accent")
        << QByteArray("Prot\xE9ine") << accented << TextEncoding::Latin1 << false << -1 << false;
    QTest::newRow("UTF-8 cut short at the end is Latin-1")
        << QByteArray("MK\xC3") << QStringLiteral("MK\u00c3") << TextEncoding::Latin1 << false << -1
        << false;
    QTest::newRow("overlong UTF-8 is Latin-1")
        << QByteArray("A\xC0\x81") << QStringLiteral("A\u00c0\u0081") << TextEncoding::Latin1
        << false << -1 << false;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBFProt\xC3\xA9ine") << accented
                                << TextEncoding::Utf8 << true << -1 << false;
    QTest::newRow("second UTF-8 mark is text")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                      "A")
        << QStringLiteral("\ufeffA") << TextEncoding::Utf8 << true << -1 << false;
    QTest::newRow("UTF-16 LE mark")
        << bytesOf("\xFF\xFEM\0K\0\xE9\0", 8) << QStringLiteral("MK\u00e9") << TextEncoding::Utf16LE
        << true << -1 << false;
    QTest::newRow("UTF-16 BE mark")
        << bytesOf("\xFE\xFF\0M\0K\x03\xB1", 8) << QStringLiteral("MK\u03b1")
        << TextEncoding::Utf16BE << true << -1 << false;
    QTest::newRow("UTF-32 LE mark")
        << bytesOf("\xFF\xFE\0\0M\0\0\0\x38\xD5\x01\0", 12) << QStringLiteral("M\U0001D538")
        << TextEncoding::Utf32LE << true << -1 << false;
    QTest::newRow("UTF-32 BE mark")
        << bytesOf("\0\0\xFE\xFF\0\0\0M\0\0\0K", 12) << QStringLiteral("MK")
        << TextEncoding::Utf32BE << true << -1 << false;
    QTest::newRow("UTF-16 with an odd last byte")
        << bytesOf("\xFF\xFEM\0K", 5) << QStringLiteral("M\ufffd") << TextEncoding::Utf16LE << true
        << -1 << true;
    QTest::newRow("invalid byte after a UTF-8 mark")
        << QByteArray("\xEF\xBB\xBFM\xFFK") << QStringLiteral("M\ufffdK") << TextEncoding::Utf8
        << true << -1 << true;
    QTest::newRow("zero byte ends unmarked text") << bytesOf("MKV\0ACD", 7) << QStringLiteral("MKV")
                                                  << TextEncoding::Utf8 << false << 3 << false;
    QTest::newRow("zero byte first")
        << bytesOf("\0MKV", 4) << QString() << TextEncoding::Utf8 << false << 0 << false;
    QTest::newRow("Latin-1 before a zero byte")
        << bytesOf("\xE9M\0\xC3\xA9", 5) << QStringLiteral("\u00e9M") << TextEncoding::Latin1
        << false << 2 << false;
    QTest::newRow("UTF-16 without a mark stops at its first zero")
        << bytesOf("M\0K\0", 4) << QStringLiteral("M") << TextEncoding::Utf8 << false << 1 << false;
}

void TextFileTest::decodesByMarkOrValidity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(bool, mark);
    QFETCH(int, zeroAt);
    QFETCH(bool, replaced);

    const velmora::DecodedText decoded = velmora::decodeText(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.byteOrderMark, mark);
    QCOMPARE(decoded.zeroByteAt, qsizetype(zeroAt));
    QCOMPARE(decoded.replacedInvalid, replaced);
}

void TextFileTest::readsRegularFileAsStored_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("throughLink");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("every byte value") << [] {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        return all.repeated(3);
    }() << false;
    QTest::newRow("through a symbolic link") << QByteArray("MKV\r\nACD") << true;
}

void TextFileTest::readsRegularFileAsStored()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, throughLink);

    QVERIFY(putFile(path(QStringLiteral("seq.txt")), bytes));
    QString name = path(QStringLiteral("seq.txt"));
    if (throughLink) {
        QVERIFY(QFile::link(name, path(QStringLiteral("link.txt"))));
        name = path(QStringLiteral("link.txt"));
    }
    QByteArray read("left over");
    QString error;
    QVERIFY(velmora::readTextFile(name, &read, &error));
    QCOMPARE(read, bytes);
}

void TextFileTest::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    const QString notRegular = QStringLiteral(", not a regular file");
    QTest::newRow("missing") << QStringLiteral("missing") << qt_error_string(ENOENT);
    QTest::newRow("dangling link") << QStringLiteral("dangling link") << qt_error_string(ENOENT);
    QTest::newRow("folder") << QStringLiteral("folder") << qt_error_string(EISDIR);
    QTest::newRow("named pipe") << QStringLiteral("named pipe")
                                << QStringLiteral("Is a named pipe") + notRegular;
    QTest::newRow("link to a named pipe")
        << QStringLiteral("link to a named pipe") << QStringLiteral("Is a named pipe") + notRegular;
    QTest::newRow("socket") << QStringLiteral("socket")
                            << QStringLiteral("Is a socket") + notRegular;
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero")
                               << QStringLiteral("Is a device") + notRegular;
}

void TextFileTest::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QString name = path(QStringLiteral("it"));
    const QByteArray native = QFile::encodeName(name);
    if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(path(QStringLiteral("gone")), name));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("it")));
    } else if (kind == QLatin1String("named pipe")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("link to a named pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(path(QStringLiteral("pipe")), name));
    } else if (kind == QLatin1String("socket")) {
        QVERIFY(makeSocket(name));
    } else if (kind == QLatin1String("/dev/zero")) {
        name = kind;
    }

    QByteArray read("left over");
    QString error;
    // A pipe or a device must be refused at once, not read: this would hang or fill memory.
    QVERIFY(!velmora::readTextFile(name, &read, &error));
    QCOMPARE(error, reason);
    QCOMPARE(read, QByteArray("left over"));
}

void TextFileTest::refusesOversizedFile()
{
    // Sparse: the size is there, the disk blocks are not.
    QFile big(path(QStringLiteral("big")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(velmora::kMaxLoadBytes + 1));
    big.close();

    QByteArray read("left over");
    QString error;
    QVERIFY(!velmora::readTextFile(big.fileName(), &read, &error));
    QVERIFY2(error.contains(QString::number(velmora::kMaxLoadBytes + 1)), qPrintable(error));
    QCOMPARE(read, QByteArray("left over"));
}

void TextFileTest::textToSaveIsThePlainText_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QStringList>("appended");
    QTest::addColumn<QString>("saved");

    QTest::newRow("lines") << QStringLiteral("MKV\nACD\n") << QStringList() << QString();
    QTest::newRow("report appended as rich text")
        << QStringLiteral("MKV")
        << QStringList{QStringLiteral(" "),
                       QStringLiteral("<h3><font color=navy>pI: 5</font></h3>\n"),
                       QStringLiteral("Protein mass: 1 Da\n")}
        << QString();
    QTest::newRow("line separator, as Shift+Enter types it")
        << QStringLiteral("MKV\u2028ACD") << QStringList() << QString();
    QTest::newRow("no-break space stays")
        << QStringLiteral("MKV\u00a0ACD\nx") << QStringList() << QStringLiteral("MKV\u00a0ACD\nx");
}

void TextFileTest::textToSaveIsThePlainText()
{
    QFETCH(QString, plain);
    QFETCH(QStringList, appended);
    QFETCH(QString, saved);

    QTextDocument document;
    document.setPlainText(plain);
    QTextCursor cursor(&document);
    for (const QString &line : appended) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertHtml(line);
    }
    // Where no no-break space is involved, exactly what the document calls its plain text.
    QCOMPARE(velmora::textToSave(document), saved.isNull() ? document.toPlainText() : saved);
}

void TextFileTest::writesTextAsIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("no final line break") << QStringLiteral("MKV\nACD") << QByteArray("MKV\nACD");
    QTest::newRow("final line break kept")
        << QStringLiteral("MKV\nACD\n") << QByteArray("MKV\nACD\n");
    QTest::newRow("accent, no mark")
        << QStringLiteral("Prot\u00e9ine") << QByteArray("Prot\xC3\xA9ine");
    QTest::newRow("outside the BMP")
        << QStringLiteral("\U0001D538") << QByteArray("\xF0\x9D\x94\xB8");
}

void TextFileTest::writesTextAsIs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    // No extension is added either: the name is used as given.
    const QString name = path(QStringLiteral("seq"));
    QString error;
    QVERIFY2(velmora::writeTextFile(name, text, &error), qPrintable(error));
    QCOMPARE(fileBytes(name), bytes);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("seq")});
}

void TextFileTest::replacesExistingFileWhole()
{
    const QString name = path(QStringLiteral("seq.txt"));
    QVERIFY(putFile(name, QByteArray("a much longer old text than the new one\n").repeated(100)));
    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    QString error;
    QVERIFY2(velmora::writeTextFile(name, QStringLiteral("MKV"), &error), qPrintable(error));
    QCOMPARE(fileBytes(name), QByteArray("MKV"));
    const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(name) & modeBits,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

void TextFileTest::failedWriteLeavesOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing folder") << QStringLiteral("missing folder") << qt_error_string(ENOENT);
    QTest::newRow("file too large") << QStringLiteral("file too large") << qt_error_string(EFBIG);
    QTest::newRow("folder") << QStringLiteral("folder") << qt_error_string(EISDIR);
    QTest::newRow("link loop") << QStringLiteral("link loop") << qt_error_string(ELOOP);
    QTest::newRow("unpaired surrogate") << QStringLiteral("unpaired surrogate") << QString();
}

void TextFileTest::failedWriteLeavesOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QByteArray old("MKVOLD\n");
    QString name = path(QStringLiteral("seq.txt"));
    QVERIFY(putFile(name, old));
    QString text = QStringLiteral("ACDEFGHIKLMNPQRSTVWY\n").repeated(2000);
    QStringList expectedEntries{QStringLiteral("seq.txt")};

    std::unique_ptr<FileSizeLimit> limit;
    if (kind == QLatin1String("missing folder")) {
        name = path(QStringLiteral("missing/seq.txt"));
    } else if (kind == QLatin1String("file too large")) {
        limit = std::make_unique<FileSizeLimit>(4096);
        QVERIFY(limit->active());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        name = path(QStringLiteral("folder"));
        expectedEntries << QStringLiteral("folder");
    } else if (kind == QLatin1String("link loop")) {
        QVERIFY(QFile::link(path(QStringLiteral("b")), path(QStringLiteral("a"))));
        QVERIFY(QFile::link(path(QStringLiteral("a")), path(QStringLiteral("b"))));
        name = path(QStringLiteral("a"));
        expectedEntries << QStringLiteral("a") << QStringLiteral("b");
    } else if (kind == QLatin1String("unpaired surrogate")) {
        text.append(QChar(0xD800));
    }

    QString error;
    const bool written = velmora::writeTextFile(name, text, &error);
    limit.reset();
    QVERIFY(!written);
    if (!reason.isEmpty())
        QCOMPARE(error, reason);
    else
        QVERIFY(!error.isEmpty());
    QCOMPARE(fileBytes(path(QStringLiteral("seq.txt"))), old);
    // No half-written temporary file is left behind either.
    QDir listing(dir->path());
    listing.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList entries = listing.entryList();
    entries.sort();
    expectedEntries.sort();
    QCOMPARE(entries, expectedEntries);
}

void TextFileTest::writesThroughSymbolicLink_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("linkToLink");

    QTest::newRow("to an existing file") << true << false;
    QTest::newRow("to a file not there yet") << false << false;
    QTest::newRow("to a link to a file") << true << true;
}

void TextFileTest::writesThroughSymbolicLink()
{
    QFETCH(bool, targetExists);
    QFETCH(bool, linkToLink);

    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("data")));
    const QString target = path(QStringLiteral("data/seq.txt"));
    if (targetExists)
        QVERIFY(putFile(target, QByteArray("old text")));
    // A relative link, as users make them: it must keep naming the same file.
    QVERIFY(QFile::link(QStringLiteral("data/seq.txt"), path(QStringLiteral("link.txt"))));
    QString name = path(QStringLiteral("link.txt"));
    if (linkToLink) {
        QVERIFY(QFile::link(name, path(QStringLiteral("link2.txt"))));
        name = path(QStringLiteral("link2.txt"));
    }

    QString error;
    QVERIFY2(velmora::writeTextFile(name, QStringLiteral("MKV"), &error), qPrintable(error));
    QCOMPARE(fileType(path(QStringLiteral("link.txt"))), mode_t(S_IFLNK));
    QCOMPARE(QFile::symLinkTarget(path(QStringLiteral("link.txt"))), target);
    if (linkToLink)
        QCOMPARE(fileType(name), mode_t(S_IFLNK));
    QCOMPARE(fileType(target), mode_t(S_IFREG));
    QCOMPARE(fileBytes(target), QByteArray("MKV"));
}

void TextFileTest::writesDeviceInPlace_data()
{
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("reason");

    // The memory devices' numbers on Linux: 3 takes everything, 7 is always full.
    QTest::newRow("null device takes the text") << 3 << QString();
    QTest::newRow("full device refuses it") << 7 << qt_error_string(ENOSPC);
}

void TextFileTest::writesDeviceInPlace()
{
    QFETCH(int, minor);
    QFETCH(QString, reason);

    const QString name = path(QStringLiteral("device"));
    const QByteArray native = QFile::encodeName(name);
    const dev_t number = makedev(1, static_cast<unsigned>(minor));
    if (::mknod(native.constData(), S_IFCHR | 0600, number) != 0)
        QSKIP("making a device node needs root");

    QString error;
    const bool written =
        velmora::writeTextFile(name, QStringLiteral("MKV\n").repeated(10000), &error);
    QCOMPARE(written, reason.isEmpty());
    QCOMPARE(error, reason);
    // Still the same device: never replaced by a regular file holding the text.
    struct stat status;
    QCOMPARE(::lstat(native.constData(), &status), 0);
    QVERIFY(S_ISCHR(status.st_mode));
    QCOMPARE(status.st_rdev, number);
}

void TextFileTest::writesPipeInPlace()
{
    const QString name = path(QStringLiteral("pipe"));
    const QByteArray native = QFile::encodeName(name);
    QCOMPARE(::mkfifo(native.constData(), 0600), 0);

    // Nobody reads: refused at once instead of waiting for a reader that never comes.
    QString error;
    QVERIFY(!velmora::writeTextFile(name, QStringLiteral("MKV"), &error));
    QCOMPARE(error, qt_error_string(ENXIO));
    QCOMPARE(fileType(name), mode_t(S_IFIFO));

    // A reader is there: the text goes down the pipe, and the pipe stays a pipe.
    const int reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const bool written = velmora::writeTextFile(name, QStringLiteral("MKV\nACD"), &error);
    char buffer[64] = {};
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(QByteArray(buffer, got > 0 ? got : 0), QByteArray("MKV\nACD"));
    QCOMPARE(fileType(name), mode_t(S_IFIFO));
}

void TextFileTest::roundTripKeepsTextAndBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("sequence and report") << QByteArray("MKVLAAG\nACD\n \nProtein mass: 1234.5 Da");
    QTest::newRow("accents and Greek") << QByteArray("Prot\xC3\xA9ine \xCE\xB1-h\xC3\xA9lice\n");
    QTest::newRow("outside the BMP") << QByteArray("\xF0\x9D\x94\xB8 MKV");
    QTest::newRow("empty") << QByteArray();
}

void TextFileTest::roundTripKeepsTextAndBytes()
{
    QFETCH(QByteArray, bytes);

    const QString first = path(QStringLiteral("first.txt"));
    const QString second = path(QStringLiteral("second.txt"));
    QVERIFY(putFile(first, bytes));

    QByteArray read;
    QString error;
    QVERIFY(velmora::readTextFile(first, &read, &error));
    const QString text = velmora::decodeText(read).text;
    QVERIFY2(velmora::writeTextFile(second, text, &error), qPrintable(error));
    QCOMPARE(fileBytes(second), bytes);
    QVERIFY(velmora::readTextFile(second, &read, &error));
    QCOMPARE(velmora::decodeText(read).text, text);
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "textfile_test.moc"

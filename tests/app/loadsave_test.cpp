// SPDX-License-Identifier: Apache-2.0
// Browse and Save as a user meets them: the dialogs are answered the way a user would, through
// the modal widget on screen. Every file the tests make or change lives in their own temporary
// folder, which is also the working directory the save dialog starts from.

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/textfile.h"
#include "app/zivevu.h"
#include "tests/app/scratchfiles.h"
#include "tests/app/widgetlookup.h"

using scratch::fileBytes;
using scratch::FileSizeLimit;
using scratch::makeSocket;
using scratch::putFile;

namespace {

// What a modal widget showed when it came up, and whether a wait cursor was over it.
struct Sighting {
    QString className;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QStringList filters;
    QString directory;
    bool confirmsOverwrite = false;
    bool waitCursor = false;
};

using Answer = std::function<void(QWidget *)>;

// Types the name into the dialog's name field, as a user does, and presses Open or Save.
// (selectFile() leaves the field alone once it has the focus.)
Answer choose(const QString &path)
{
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameField);
        nameField->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    };
}

Answer cancel()
{
    return [](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); };
}

Answer press(QMessageBox::StandardButton which)
{
    return [which](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QAbstractButton *button = box->button(which);
        QVERIFY(button);
        button->click();
    };
}

// Runs `action` (a button press) and answers each modal widget that comes up with the next
// answer, in order. A modal widget beyond the answers, or one that an answer did not close
// within a few seconds, is rejected, so a fault fails the test instead of hanging it.
QList<Sighting> answering(const std::function<void()> &action, const QList<Answer> &answers)
{
    QList<Sighting> seen;
    QPointer<QWidget> handled;
    // For a moment after a nested question closes, the dialog under it is the active modal
    // widget, on its way to closing; on a slow machine that moment spans several polls. So a
    // widget counts as shown once polls have found it for a while, and one answered before
    // (a dialog left up for another name) for longer.
    QList<QPointer<QWidget>> answered;
    QPointer<QWidget> candidate;
    QElapsedTimer candidateSince;
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    qsizetype next = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (modal == handled) {
            if (sinceAnswer.elapsed() > 5000)
                qobject_cast<QDialog *>(modal)->reject();
            return;
        }
        if (modal != candidate) {
            candidate = modal;
            candidateSince.start();
            return;
        }
        if (candidateSince.elapsed() < (answered.contains(modal) ? 500 : 5))
            return;
        candidate = nullptr;
        Sighting s;
        s.className = QString::fromLatin1(modal->metaObject()->className());
        s.title = modal->windowTitle();
        s.waitCursor = QApplication::overrideCursor() != nullptr;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            s.text = box->text();
            s.format = box->textFormat();
        }
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            s.filters = dialog->nameFilters();
            s.directory = dialog->directory().absolutePath();
            s.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        }
        seen.append(s);
        handled = modal;
        answered.append(modal);
        sinceAnswer.restart();
        // Answered from a timer of its own: an answer that opens a nested modal (the overwrite
        // question) must not hold up this poll, which Qt never runs re-entrantly.
        const Answer answer = next < answers.size() ? answers[next++] : cancel();
        QTimer::singleShot(0, modal, [answer, target = QPointer<QWidget>(modal)] {
            if (target)
                answer(target);
        });
    });
    poll.start();
    action();
    return seen;
}

QStringList classesOf(const QList<Sighting> &seen)
{
    QStringList names;
    for (const Sighting &s : seen)
        names << s.className;
    return names;
}

const QString kFileDialog = QStringLiteral("QFileDialog");
const QString kMessageBox = QStringLiteral("QMessageBox");
const QString kBoxTitle = QStringLiteral("Dock Widgets");

} // namespace

class LoadSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cancelledLoadKeepsEverything();
    void refusedLoadKeepsEverything_data();
    void refusedLoadKeepsEverything();
    void loadReplacesTextAsPlainText_data();
    void loadReplacesTextAsPlainText();
    void secondLoadReplacesFirst();

    void cancelledSaveWritesNothing();
    void saveWritesThePlainText_data();
    void saveWritesThePlainText();
    void saveAfterCalculateHoldsNoMarkup();
    void replacingAsksFirst_data();
    void replacingAsksFirst();
    void failedSaveWarnsAndKeepsOldFile_data();
    void failedSaveWarnsAndKeepsOldFile();
    void saveThroughLinkKeepsTheLink();

    void saveThenLoadGivesTheSameText_data();
    void saveThenLoadGivesTheSameText();

private:
    template <typename T> T *child(const char *name) const
    {
        return namedChild<T>(window.get(), name);
    }
    QTextEdit *textArea() const { return child<QTextEdit>("textEdit"); }
    QLineEdit *pathField() const { return child<QLineEdit>("lineEdit"); }
    QList<Sighting> browse(const QList<Answer> &answers)
    {
        return answering([this] { child<QPushButton>("pushButtonBrowse")->click(); }, answers);
    }
    QList<Sighting> saveAs(const QList<Answer> &answers)
    {
        return answering([this] { child<QPushButton>("pushButtonSave")->click(); }, answers);
    }
    QString path(const QString &name) const { return dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZIVevu> window;
    QString startDirectory;
};

void LoadSaveTest::initTestCase()
{
    startDirectory = QDir::currentPath();
}

void LoadSaveTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir::setCurrent(dir->path()));
    window = std::make_unique<ZIVevu>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void LoadSaveTest::cleanup()
{
    window.reset();
    QVERIFY(QDir::setCurrent(startDirectory));
    dir.reset();
    // Whatever happened, no wait cursor outlives a press.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void LoadSaveTest::cancelledLoadKeepsEverything()
{
    textArea()->setPlainText(QStringLiteral("MKVLAAG"));
    textArea()->append(QStringLiteral("pasted by hand"));
    pathField()->setText(QStringLiteral("earlier.txt"));
    const QString before = textArea()->toPlainText();

    const QList<Sighting> seen = browse({cancel()});
    QCOMPARE(classesOf(seen), QStringList{kFileDialog});
    QCOMPARE(seen[0].title, QStringLiteral("Choose a file to open"));
    QCOMPARE(seen[0].filters, QStringList{QStringLiteral("All Files (*.*)")});
    QVERIFY(!seen[0].waitCursor);
    QCOMPARE(textArea()->toPlainText(), before);
    // Still there to undo, too: the text was never cleared.
    QVERIFY(textArea()->document()->isUndoAvailable());
    QCOMPARE(pathField()->text(), QStringLiteral("earlier.txt"));
}

void LoadSaveTest::refusedLoadKeepsEverything_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");

    QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("seq.sock");
    QTest::newRow("named pipe") << QStringLiteral("named pipe") << QStringLiteral("seq.fifo");
    QTest::newRow("/dev/zero") << QStringLiteral("device") << QStringLiteral("/dev/zero");
    QTest::newRow("name holding %2") << QStringLiteral("socket") << QStringLiteral("a%2b%1c");
    QTest::newRow("name holding markup")
        << QStringLiteral("socket") << QStringLiteral("<b>bold&amp;");
}

void LoadSaveTest::refusedLoadKeepsEverything()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);

    const QString file = kind == QLatin1String("device") ? name : path(name);
    if (kind == QLatin1String("socket"))
        QVERIFY(makeSocket(file));
    else if (kind == QLatin1String("named pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    textArea()->setPlainText(QStringLiteral("MKVLAAG"));
    pathField()->setText(QStringLiteral("earlier.txt"));

    const QList<Sighting> seen = browse({choose(file), press(QMessageBox::Ok)});
    QCOMPARE(classesOf(seen), (QStringList{kFileDialog, kMessageBox}));
    const Sighting &box = seen[1];
    QCOMPARE(box.title, kBoxTitle);
    QCOMPARE(box.format, Qt::PlainText);
    QVERIFY(!box.waitCursor);
    // The name as it was chosen, the system's reason on the next line.
    QByteArray unused;
    QString reason;
    QVERIFY(!velmora::readTextFile(file, &unused, &reason));
    QCOMPARE(box.text, QStringLiteral("Cannot read file ") + file + QStringLiteral(":\n") + reason +
                           QStringLiteral("."));
    QCOMPARE(textArea()->toPlainText(), QStringLiteral("MKVLAAG"));
    QCOMPARE(pathField()->text(), QStringLiteral("earlier.txt"));
}

void LoadSaveTest::loadReplacesTextAsPlainText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notice");

    QTest::newRow("empty file") << QByteArray() << QString() << false;
    QTest::newRow("zero byte") << QByteArray("MKV\0ACD", 7) << QStringLiteral("MKV") << true;
    QTest::newRow("UTF-16 LE with mark")
        << QByteArray("\xFF\xFEM\0K\0\n\0V\0", 10) << QStringLiteral("MK\nV") << false;
    QTest::newRow("UTF-16 BE with mark")
        << QByteArray("\xFE\xFF\0M\0K\0\n\0V", 10) << QStringLiteral("MK\nV") << false;
    QTest::newRow("UTF-16 with an odd last byte")
        << QByteArray("\xFF\xFEM\0K\0V", 7) << QStringLiteral("MK\ufffd") << true;
    QTest::newRow("UTF-8 accent") << QByteArray("Prot\xC3\xA9ine\nMKV")
                                  << QStringLiteral("Prot\u00e9ine\nMKV") << false;
    QTest::newRow("Latin-1 accent")
        << QByteArray("Prot\xE9ine\nMKV") << QStringLiteral("Prot\u00e9ine\nMKV") << false;
    QTest::newRow("tag on the first line")
        << QByteArray("<b>MKV</b> <font color=red>x</font>\nACD")
        << QStringLiteral("<b>MKV</b> <font color=red>x</font>\nACD") << false;
    QTest::newRow("CRLF line ends")
        << QByteArray("MKV\r\nACD\r\n") << QStringLiteral("MKV\nACD\n") << false;
}

void LoadSaveTest::loadReplacesTextAsPlainText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, notice);

    const QString file = path(QStringLiteral("seq.txt"));
    QVERIFY(putFile(file, bytes));
    textArea()->setPlainText(QStringLiteral("OLD TEXT\nOLD REPORT"));

    QList<Answer> answers{choose(file)};
    if (notice)
        answers << press(QMessageBox::Ok);
    const QList<Sighting> seen = browse(answers);
    QStringList expected{kFileDialog};
    if (notice)
        expected << kMessageBox;
    QCOMPARE(classesOf(seen), expected);
    if (notice) {
        // The user learns that the file goes on beyond what was loaded.
        QCOMPARE(seen[1].title, kBoxTitle);
        QCOMPARE(seen[1].format, Qt::PlainText);
        QVERIFY(!seen[1].waitCursor);
        QVERIFY2(seen[1].text.contains(file), qPrintable(seen[1].text));
    }
    QCOMPARE(textArea()->toPlainText(), text);
    QCOMPARE(pathField()->text(), file);
}

void LoadSaveTest::secondLoadReplacesFirst()
{
    const QString first = path(QStringLiteral("first.txt"));
    const QString second = path(QStringLiteral("second.txt"));
    QVERIFY(putFile(first, QByteArray("MKVLAAGLLLAAG\nFIRST FILE\nthird line")));
    QVERIFY(putFile(second, QByteArray("ACD")));

    QCOMPARE(classesOf(browse({choose(first)})), QStringList{kFileDialog});
    QCOMPARE(textArea()->toPlainText(), QStringLiteral("MKVLAAGLLLAAG\nFIRST FILE\nthird line"));
    textArea()->append(QStringLiteral("an edit"));
    QCOMPARE(classesOf(browse({choose(second)})), QStringList{kFileDialog});
    QCOMPARE(textArea()->toPlainText(), QStringLiteral("ACD"));
    QCOMPARE(pathField()->text(), second);
}

void LoadSaveTest::cancelledSaveWritesNothing()
{
    textArea()->setPlainText(QStringLiteral("MKVLAAG"));
    const QList<Sighting> seen = saveAs({cancel()});
    QCOMPARE(classesOf(seen), QStringList{kFileDialog});
    QCOMPARE(seen[0].title, QStringLiteral("Choose a file name"));
    QCOMPARE(seen[0].filters, QStringList{QStringLiteral("Text Files (*.txt *.text)")});
    QCOMPARE(seen[0].directory, QDir(dir->path()).absolutePath());
    QVERIFY(seen[0].confirmsOverwrite);
    QVERIFY(!seen[0].waitCursor);
    QDir listing(dir->path());
    QCOMPARE(listing.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(textArea()->toPlainText(), QStringLiteral("MKVLAAG"));
}

void LoadSaveTest::saveWritesThePlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty text area") << QString() << QByteArray();
    QTest::newRow("no final line break added")
        << QStringLiteral("MKVLAAG\nACD") << QByteArray("MKVLAAG\nACD");
    QTest::newRow("accent in UTF-8, no mark")
        << QStringLiteral("Prot\u00e9ine") << QByteArray("Prot\xC3\xA9ine");
}

void LoadSaveTest::saveWritesThePlainText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    textArea()->setPlainText(text);
    // No extension is added to the name the user typed.
    const QString file = path(QStringLiteral("seq"));
    const QList<Sighting> seen = saveAs({choose(file)});
    QCOMPARE(classesOf(seen), QStringList{kFileDialog});
    QCOMPARE(fileBytes(file), bytes);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("seq")});
    QCOMPARE(textArea()->toPlainText(), text);
}

void LoadSaveTest::saveAfterCalculateHoldsNoMarkup()
{
    textArea()->setPlainText(QStringLiteral("MKVLAAG"));
    child<QPushButton>("pushButtonCalculate")->click();
    child<QPushButton>("pushButtonCalculate")->click();
    const QString shown = textArea()->toPlainText();
    QVERIFY(textArea()->toHtml().contains(QLatin1String("color")));

    const QString file = path(QStringLiteral("report.txt"));
    QCOMPARE(classesOf(saveAs({choose(file)})), QStringList{kFileDialog});
    const QByteArray saved = fileBytes(file);
    QCOMPARE(QString::fromUtf8(saved), shown);
    QVERIFY(!saved.contains('<'));
}

void LoadSaveTest::replacingAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");

    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
}

void LoadSaveTest::replacingAsksFirst()
{
    QFETCH(bool, confirm);

    const QString file = path(QStringLiteral("seq.txt"));
    const QByteArray old("OLD SEQUENCE, LONGER THAN THE NEW ONE\n");
    QVERIFY(putFile(file, old));
    textArea()->setPlainText(QStringLiteral("MKV"));

    // Declining leaves the dialog up for another name; here the user then cancels.
    QList<Answer> answers{choose(file)};
    if (confirm)
        answers << press(QMessageBox::Yes);
    else
        answers << press(QMessageBox::No) << cancel();
    const QList<Sighting> seen = saveAs(answers);
    QStringList expected{kFileDialog, kMessageBox};
    if (!confirm)
        expected << kFileDialog;
    QCOMPARE(classesOf(seen), expected);
    QCOMPARE(fileBytes(file), confirm ? QByteArray("MKV") : old);
}

void LoadSaveTest::failedSaveWarnsAndKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");

    QTest::newRow("missing folder")
        << QStringLiteral("missing folder") << QStringLiteral("missing/seq.txt") << ENOENT;
    QTest::newRow("file too large")
        << QStringLiteral("file too large") << QStringLiteral("seq.txt") << EFBIG;
    QTest::newRow("device that refuses writes")
        << QStringLiteral("full device") << QStringLiteral("full") << ENOSPC;
    QTest::newRow("name holding %2")
        << QStringLiteral("missing folder") << QStringLiteral("x%2y%1/seq.txt") << ENOENT;
    QTest::newRow("name holding markup")
        << QStringLiteral("missing folder") << QStringLiteral("<b>bold&amp;/seq.txt") << ENOENT;
}

void LoadSaveTest::failedSaveWarnsAndKeepsOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(int, error);

    const QString file = path(name);
    const QString oldFile = path(QStringLiteral("seq.txt"));
    const QByteArray old("MKVOLD\n");
    QVERIFY(putFile(oldFile, old));
    const dev_t fullDevice = makedev(1, 7);
    if (kind == QLatin1String("full device") &&
        ::mknod(QFile::encodeName(file).constData(), S_IFCHR | 0600, fullDevice) != 0) {
        QSKIP("making a device node needs root");
    }
    textArea()->setPlainText(QStringLiteral("ACDEFGHIKLMNPQRSTVWY\n").repeated(2000));

    QList<Answer> answers{choose(file)};
    // Replacing an existing name is confirmed first.
    if (kind != QLatin1String("missing folder"))
        answers << press(QMessageBox::Yes);
    answers << press(QMessageBox::Ok);
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == QLatin1String("file too large")) {
        limit = std::make_unique<FileSizeLimit>(4096);
        QVERIFY(limit->active());
    }
    const QList<Sighting> seen = saveAs(answers);
    limit.reset();

    QVERIFY(!seen.isEmpty());
    const Sighting &box = seen.last();
    QCOMPARE(box.className, kMessageBox);
    QCOMPARE(box.title, kBoxTitle);
    QCOMPARE(box.format, Qt::PlainText);
    QVERIFY(!box.waitCursor);
    QCOMPARE(box.text, QStringLiteral("Cannot write file ") + file + QStringLiteral(":\n") +
                           qt_error_string(error) + QStringLiteral("."));
    QCOMPARE(fileBytes(oldFile), old);
    if (kind == QLatin1String("full device")) {
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(file).constData(), &status), 0);
        QVERIFY(S_ISCHR(status.st_mode));
        QCOMPARE(status.st_rdev, fullDevice);
    }
    QStringList entries =
        QDir(dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList expected{QStringLiteral("seq.txt")};
    if (kind == QLatin1String("full device"))
        expected << QStringLiteral("full");
    entries.sort();
    expected.sort();
    QCOMPARE(entries, expected);
}

void LoadSaveTest::saveThroughLinkKeepsTheLink()
{
    const QString target = path(QStringLiteral("seq.txt"));
    const QString link = path(QStringLiteral("link.txt"));
    QVERIFY(putFile(target, QByteArray("OLD")));
    QVERIFY(QFile::link(QStringLiteral("seq.txt"), link));
    textArea()->setPlainText(QStringLiteral("MKV"));

    const QList<Sighting> seen = saveAs({choose(link), press(QMessageBox::Yes)});
    QCOMPARE(classesOf(seen), (QStringList{kFileDialog, kMessageBox}));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(fileBytes(target), QByteArray("MKV"));
}

void LoadSaveTest::saveThenLoadGivesTheSameText_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("sequence lines") << QByteArray("MKVLAAG\nACDEFGHIKLMNPQRSTVWY\n\nend");
    QTest::newRow("accents and Greek") << QByteArray("Prot\xC3\xA9ine \xCE\xB1-h\xC3\xA9lice\nMKV");
    QTest::newRow("outside the BMP") << QByteArray("\xF0\x9D\x94\xB8 MKV");
    QTest::newRow("no-break space") << QByteArray("MKV\xC2\xA0"
                                                  "ACD\n");
}

void LoadSaveTest::saveThenLoadGivesTheSameText()
{
    QFETCH(QByteArray, bytes);

    // A UTF-8 file loaded and saved again is the same file, byte for byte.
    const QString original = path(QStringLiteral("original.txt"));
    const QString copy = path(QStringLiteral("copy.txt"));
    QVERIFY(putFile(original, bytes));
    QCOMPARE(classesOf(browse({choose(original)})), QStringList{kFileDialog});
    const QString loaded = velmora::textToSave(*textArea()->document());
    QCOMPARE(loaded, QString::fromUtf8(bytes));
    QCOMPARE(classesOf(saveAs({choose(copy)})), QStringList{kFileDialog});
    QCOMPARE(fileBytes(copy), bytes);

    // And the saved text loads back as the same text.
    textArea()->setPlainText(QStringLiteral("something else"));
    QCOMPARE(classesOf(browse({choose(copy)})), QStringList{kFileDialog});
    QCOMPARE(velmora::textToSave(*textArea()->document()), loaded);
}

int main(int argc, char **argv)
{
    // The file dialog keeps its history in the user's settings; the tests keep theirs in a
    // folder of their own, so that running them changes nothing of the user's.
    QTemporaryDir settings;
    if (!settings.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    LoadSaveTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "loadsave_test.moc"

// SPDX-License-Identifier: Apache-2.0
// The window as a user meets it: its form, its wiring, the about box and Calculate.

#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "analysis/pkset.h"
#include "app/zivevu.h"
#include "tests/app/widgetlookup.h"

namespace {

const QString kPlaceholder =
    QStringLiteral("paste here one, raw amino acid sequence of analysed protein (peptide) - "
                   "uppercase leters counts only");
const QString kWorkedExample = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");

// Answers every modal dialog that opens while `action` runs, through the same path a user
// would take, and tells how many there were.
struct ModalSighting {
    QString className;
    QString title;
    QString text;
};

QList<ModalSighting> answerModals(const std::function<void()> &action)
{
    QList<ModalSighting> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&seen] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ModalSighting s{QString::fromLatin1(dialog->metaObject()->className()),
                        dialog->windowTitle(), QString()};
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            s.text = box->text();
        seen.append(s);
        dialog->reject();
    });
    poll.start();
    action();
    // A second connection would open its dialog only after the first closed: give it the time.
    QTest::qWait(100);
    return seen;
}

} // namespace

class ZIVevuTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chooserListsTheSevenSets();
    void formBuildsTheGrid();
    void focusFollowsCreationOrder();
    void initialSizeIsDesignedOrHint_data();
    void initialSizeIsDesignedOrHint();
    void startsWithThePlaceholderOnly();
    void clearEmptiesOnlyTheTextArea();
    void buttonsRunTheirSlotOnce_data();
    void buttonsRunTheirSlotOnce();
    void aboutBoxNamesTheProduct();
    void calculateAppendsTheReport_data();
    void calculateAppendsTheReport();
    void calculateWithoutResidue_data();
    void calculateWithoutResidue();
    void pressingAgainRepeatsTheFigures_data();
    void pressingAgainRepeatsTheFigures();
    void fastaEntryCountsItsSequenceOnly();
    void twoFastaEntriesGetTwoReports();
    void oneUndoTakesAPressBack();
    void reportIsDecidedAtThePress();

private:
    template <typename T> T *child(const char *name) const
    {
        return namedChild<T>(window.get(), name);
    }
    void setText(const QString &text) { child<QTextEdit>("textEdit")->setPlainText(text); }
    QString plain() const { return child<QTextEdit>("textEdit")->toPlainText(); }
    void press(const char *button)
    {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    void choose(const QString &set) { child<QComboBox>("comboBox")->setCurrentText(set); }

    std::unique_ptr<ZIVevu> window;
};

void ZIVevuTest::init()
{
    window = std::make_unique<ZIVevu>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void ZIVevuTest::cleanup()
{
    window.reset();
}

void ZIVevuTest::chooserListsTheSevenSets()
{
    const auto *box = child<QComboBox>("comboBox");
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) {
        entries << box->itemText(i);
        QVERIFY(box->itemIcon(i).isNull());
        QVERIFY(!box->itemData(i).isValid());
    }
    QCOMPARE(entries, (QStringList{QStringLiteral("EMBOSS"), QStringLiteral("DTASelect"),
                                   QStringLiteral("Solomon"), QStringLiteral("Sillero"),
                                   QStringLiteral("Rodwell"), QStringLiteral("Patrickios"),
                                   QStringLiteral("Wikipedia")}));
    // The form's literal entries are the first rows of the one table of scales.
    QStringList table;
    for (const velmora::PkSet &set : velmora::pkSets)
        table << QString::fromLatin1(set.name.data(), static_cast<qsizetype>(set.name.size()));
    QCOMPARE(entries, table);
    QCOMPARE(velmora::pkSets.begin(), velmora::pkScales.data());
    QCOMPARE(box->currentText(), QStringLiteral("EMBOSS"));
    QVERIFY(!box->isEditable());
}

void ZIVevuTest::formBuildsTheGrid()
{
    QCOMPARE(window->objectName(), QStringLiteral("VederozazazIzuvo"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Vederozazaz Izuvo"));

    auto *top = qobject_cast<QVBoxLayout *>(window->layout());
    QVERIFY(top);
    QCOMPARE(top->objectName(), QStringLiteral("vboxLayout"));
    QCOMPARE(top->spacing(), 6);
    QCOMPARE(top->contentsMargins(), QMargins(9, 9, 9, 9));
    QCOMPARE(top->count(), 1);
    auto *grid = qobject_cast<QGridLayout *>(top->itemAt(0)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gridLayout"));
    QCOMPARE(grid->spacing(), 6);
    QCOMPARE(grid->contentsMargins(), QMargins());
    QCOMPARE(grid->rowCount(), 5);
    QCOMPARE(grid->columnCount(), 1);

    // Each row: the layout's name and what it holds, spacers written as their size hint.
    const auto rowContents = [](QLayout *row) {
        QStringList items;
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem *item = row->itemAt(i);
            if (QWidget *w = item->widget())
                items << w->objectName();
            else if (QSpacerItem *s = item->spacerItem())
                items << QStringLiteral("spacer %1x%2 %3/%4")
                             .arg(s->sizeHint().width())
                             .arg(s->sizeHint().height())
                             .arg(s->sizePolicy().horizontalPolicy())
                             .arg(s->sizePolicy().verticalPolicy());
        }
        return items;
    };
    const auto spacer = [](int w, int h, QSizePolicy::Policy hp, QSizePolicy::Policy vp) {
        return QStringLiteral("spacer %1x%2 %3/%4").arg(w).arg(h).arg(hp).arg(vp);
    };
    const struct {
        const char *layout;
        QStringList items;
    } rows[] = {
        {"hboxLayout1",
         {QStringLiteral("label"), QStringLiteral("lineEdit"), QStringLiteral("pushButtonBrowse")}},
        {"hboxLayout",
         {QStringLiteral("comboBox"), spacer(141, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
          QStringLiteral("pushButtonAbout")}},
        {nullptr, {}},
        {nullptr, {}},
        {"hboxLayout2",
         {QStringLiteral("pushButtonCalculate"), QStringLiteral("pushButtonSave"),
          spacer(51, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
          QStringLiteral("pushButtonClear")}},
    };
    for (int r = 0; r < 5; ++r) {
        QLayoutItem *cell = grid->itemAtPosition(r, 0);
        QVERIFY(cell);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(cell), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(rowSpan, 1);
        QCOMPARE(columnSpan, 1);
        QCOMPARE(cell->alignment(), Qt::Alignment());
        if (!rows[r].layout)
            continue;
        auto *box = qobject_cast<QHBoxLayout *>(cell->layout());
        QVERIFY2(box, qPrintable(QString::number(r)));
        QCOMPARE(box->objectName(), QString::fromLatin1(rows[r].layout));
        QCOMPARE(box->spacing(), 6);
        QCOMPARE(box->contentsMargins(), QMargins());
        QCOMPARE(rowContents(box), rows[r].items);
    }
    QSpacerItem *gap = grid->itemAtPosition(2, 0)->spacerItem();
    QVERIFY(gap);
    QCOMPARE(gap->sizeHint(), QSize(20, 20));
    QCOMPARE(gap->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(gap->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(grid->itemAtPosition(3, 0)->widget(), child<QTextEdit>("textEdit"));

    // The texts and the one font the form sets.
    QCOMPARE(child<QPushButton>("pushButtonAbout")->text(), QStringLiteral("About"));
    QCOMPARE(child<QPushButton>("pushButtonBrowse")->text(), QStringLiteral("Browse.."));
    QCOMPARE(child<QPushButton>("pushButtonCalculate")->text(), QStringLiteral("Calculate"));
    QCOMPARE(child<QPushButton>("pushButtonSave")->text(), QStringLiteral("Save"));
    QCOMPARE(child<QPushButton>("pushButtonClear")->text(), QStringLiteral("Clear"));
    const auto *label = child<QLabel>("label");
    QVERIFY(label->text().startsWith(QStringLiteral("<html><head><meta name=\"qrichtext\"")));
    QCOMPARE(label->text().count(QLatin1Char('\n')), 3);
    QVERIFY(label->text().endsWith(
        QStringLiteral("<span style=\" font-size:12pt;\">File</span></p></body></html>")));
    QCOMPARE(child<QTextEdit>("textEdit")->font().pointSize(), 10);
    QVERIFY(child<QLineEdit>("lineEdit")->text().isEmpty());

    // Growing the window gives the height to the text area; the gap stays 20 high.
    const int areaHeight = child<QTextEdit>("textEdit")->height();
    window->resize(window->width(), window->height() + 200);
    QTRY_COMPARE(child<QTextEdit>("textEdit")->height(), areaHeight + 200);
    QCOMPARE(gap->geometry().height(), 20);
}

void ZIVevuTest::focusFollowsCreationOrder()
{
    QStringList chain;
    for (QWidget *w = window->nextInFocusChain(); w != window.get(); w = w->nextInFocusChain()) {
        if (w->parentWidget() == window.get() && (w->focusPolicy() & Qt::TabFocus))
            chain << w->objectName();
    }
    QCOMPARE(chain,
             (QStringList{QStringLiteral("comboBox"), QStringLiteral("pushButtonAbout"),
                          QStringLiteral("lineEdit"), QStringLiteral("pushButtonBrowse"),
                          QStringLiteral("textEdit"), QStringLiteral("pushButtonCalculate"),
                          QStringLiteral("pushButtonSave"), QStringLiteral("pushButtonClear")}));
}

void ZIVevuTest::initialSizeIsDesignedOrHint_data()
{
    // A larger application font grows the minimum size hint, first in width, then in both.
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("hintWider");
    QTest::addColumn<bool>("hintTaller");
    QTest::newRow("default font: 443 x 345") << 0 << false << false;
    QTest::newRow("30 pt: widened only") << 30 << true << false;
    QTest::newRow("60 pt: widened and heightened") << 60 << true << true;
}

void ZIVevuTest::initialSizeIsDesignedOrHint()
{
    QFETCH(int, pointSize);
    QFETCH(bool, hintWider);
    QFETCH(bool, hintTaller);

    const QFont original = QApplication::font();
    const auto restore = qScopeGuard([&original] { QApplication::setFont(original); });
    if (pointSize > 0) {
        QFont large = original;
        large.setPointSize(pointSize);
        QApplication::setFont(large);
    }
    // A fresh window, not yet shown or resized by anyone.
    ZIVevu fresh;
    const QSize hint = fresh.minimumSizeHint();
    QCOMPARE(hint.width() > 443, hintWider);
    QCOMPARE(hint.height() > 345, hintTaller);
    QCOMPARE(fresh.size(), QSize(hintWider ? hint.width() : 443, hintTaller ? hint.height() : 345));
}

void ZIVevuTest::startsWithThePlaceholderOnly()
{
    QCOMPARE(plain(), kPlaceholder);
    QVERIFY(child<QLineEdit>("lineEdit")->text().isEmpty());
}

void ZIVevuTest::clearEmptiesOnlyTheTextArea()
{
    setText(kWorkedExample);
    press("pushButtonCalculate");
    child<QLineEdit>("lineEdit")->setText(QStringLiteral("/some/where.txt"));
    choose(QStringLiteral("Rodwell"));

    const QList<ModalSighting> asked = answerModals([this] { press("pushButtonClear"); });

    QVERIFY(asked.isEmpty());
    QVERIFY(plain().isEmpty());
    QCOMPARE(child<QLineEdit>("lineEdit")->text(), QStringLiteral("/some/where.txt"));
    QCOMPARE(child<QComboBox>("comboBox")->currentText(), QStringLiteral("Rodwell"));
}

void ZIVevuTest::buttonsRunTheirSlotOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialogClass");
    QTest::newRow("About") << "pushButtonAbout"
                           << "QMessageBox";
    QTest::newRow("Browse..") << "pushButtonBrowse"
                              << "QFileDialog";
    QTest::newRow("Save") << "pushButtonSave"
                          << "QFileDialog";
}

// A slot connected twice would open its dialog twice in one click.
void ZIVevuTest::buttonsRunTheirSlotOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, dialogClass);
    const QByteArray name = button.toLatin1();
    const QList<ModalSighting> asked = answerModals([&] { press(name.constData()); });
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().className, dialogClass);
    // Cancelled dialogs leave the text area as it was.
    QCOMPARE(plain(), kPlaceholder);
}

void ZIVevuTest::aboutBoxNamesTheProduct()
{
    setText(kWorkedExample);
    choose(QStringLiteral("Solomon"));
    child<QLineEdit>("lineEdit")->setText(QStringLiteral("path"));

    const QString expectedText =
        QStringLiteral("\n\nVelmora version 1.0\n\nProject site: https://velmora.example.org/\n\n"
                       "the Velmora developers, 2007\n\nAny sugestions and comments\n"
                       "please send to: velmora@example.org");
    for (int showing = 0; showing < 2; ++showing) {
        const QList<ModalSighting> asked = answerModals([this] { press("pushButtonAbout"); });
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, QStringLiteral("About Isoelectric point"));
        QCOMPARE(asked.first().text, expectedText);
    }
    QCOMPARE(plain(), kWorkedExample);
    QCOMPARE(child<QComboBox>("comboBox")->currentText(), QStringLiteral("Solomon"));
    QCOMPARE(child<QLineEdit>("lineEdit")->text(), QStringLiteral("path"));
}

void ZIVevuTest::calculateAppendsTheReport_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("point");
    const auto notice = [](const char *set) {
        return QStringLiteral("pK values according %1 were used").arg(QLatin1String(set));
    };
    QTest::newRow("EMBOSS") << "EMBOSS" << QStringList{notice("EMBOSS")} << "7.35693";
    QTest::newRow("DTASelect") << "DTASelect" << QStringList{notice("DTASelect")} << "7.18115";
    QTest::newRow("Solomon") << "Solomon" << QStringList{notice("Solomon")} << "7.13721";
    QTest::newRow("Sillero") << "Sillero" << QStringList{notice("Sillero")} << "7.25439";
    QTest::newRow("Rodwell") << "Rodwell" << QStringList{notice("Rodwell")} << "6.90283";
    QTest::newRow("Patrickios") << "Patrickios"
                                << QStringList{notice("Patrickios"),
                                               QStringLiteral(
                                                   "Watch out, this model is highly simplified")}
                                << "3.90381";
    QTest::newRow("Wikipedia") << "Wikipedia" << QStringList{notice("Wikipedia")} << "6.96143";
}

// Line by line as the text area holds them: the set name in bold, the point as a navy heading.
void ZIVevuTest::calculateAppendsTheReport()
{
    QFETCH(QString, set);
    QFETCH(QStringList, notices);
    QFETCH(QString, point);

    setText(kWorkedExample);
    choose(set);
    press("pushButtonCalculate");

    QTextDocument *document = child<QTextEdit>("textEdit")->document();
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text().trimmed();
    QStringList expected{kWorkedExample, QString()};
    expected += notices;
    expected << QStringLiteral("Analysed protein (peptide) has 20 amino acids")
             << QStringLiteral("Protein mass: 2395.74 Da") << QString()
             << QStringLiteral("Isoelectric point: %1").arg(point);
    QCOMPARE(lines, expected);

    // The set's name is bold; the isoelectric point is navy.
    const QTextBlock noticeBlock = document->findBlockByNumber(2);
    const int nameAt = noticeBlock.text().indexOf(set);
    QTextCursor cursor(noticeBlock);
    cursor.setPosition(noticeBlock.position() + nameAt + 1);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
    cursor.setPosition(noticeBlock.position() + 1);
    QVERIFY(cursor.charFormat().fontWeight() != int(QFont::Bold));
    const QTextBlock pointBlock = document->lastBlock();
    cursor.setPosition(pointBlock.position() + 1);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 0, 0x80));
}

void ZIVevuTest::calculateWithoutResidue_data()
{
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QString>("text");
    QTest::newRow("placeholder") << false << QString();
    QTest::newRow("empty") << true << QString();
    QTest::newRow("lower case") << true << "mktayiakqr";
}

void ZIVevuTest::calculateWithoutResidue()
{
    QFETCH(bool, clearFirst);
    QFETCH(QString, text);
    if (clearFirst)
        setText(text);
    // An empty text area takes the first appended line into its one empty paragraph.
    const qsizetype before = plain().isEmpty() ? 0 : plain().split(QLatin1Char('\n')).size();
    const QString heading =
        QStringLiteral("It looks like you forget to load sequence or it is inappropriate");

    // Twice: the first error report must not become the second press's sequence.
    for (int pressNo = 1; pressNo <= 2; ++pressNo) {
        press("pushButtonCalculate");
        const QStringList lines = plain().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), before + 3 * pressNo);
        QCOMPARE(lines.at(lines.size() - 3), QStringLiteral(" "));
        QCOMPARE(lines.at(lines.size() - 2),
                 QStringLiteral("pK values according EMBOSS were used"));
        QCOMPARE(lines.last().trimmed(), heading);
    }
    const QTextBlock last = child<QTextEdit>("textEdit")->document()->lastBlock();
    QTextCursor cursor(last);
    cursor.setPosition(last.position() + 2);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::red));
}

void ZIVevuTest::pressingAgainRepeatsTheFigures_data()
{
    QTest::addColumn<QString>("firstSet");
    QTest::addColumn<QString>("secondSet");
    QTest::addColumn<QString>("point");
    QTest::newRow("EMBOSS twice") << "EMBOSS"
                                  << "EMBOSS"
                                  << "7.35693";
    QTest::newRow("EMBOSS, then Sillero") << "EMBOSS"
                                          << "Sillero"
                                          << "7.25439";
    QTest::newRow("Patrickios twice") << "Patrickios"
                                      << "Patrickios"
                                      << "3.90381";
    QTest::newRow("Patrickios, then Wikipedia") << "Patrickios"
                                                << "Wikipedia"
                                                << "6.96143";
}

// The first report's capitals (pK, EMBOSS, Analysed, Protein, Da, Isoelectric, the W of the
// warning) are not residues, now or after the text was saved and read back.
void ZIVevuTest::pressingAgainRepeatsTheFigures()
{
    QFETCH(QString, firstSet);
    QFETCH(QString, secondSet);
    QFETCH(QString, point);

    setText(kWorkedExample);
    choose(firstSet);
    press("pushButtonCalculate");
    choose(secondSet);
    press("pushButtonCalculate");
    setText(plain()); // as it comes back from a saved file
    press("pushButtonCalculate");

    const QStringList lines = plain().split(QLatin1Char('\n'));
    QCOMPARE(lines.count(QStringLiteral("Analysed protein (peptide) has 20 amino acids")), 3);
    QCOMPARE(lines.count(QStringLiteral("Protein mass: 2395.74 Da")), 3);
    QCOMPARE(lines.last().trimmed(), QStringLiteral("Isoelectric point: %1").arg(point));
}

void ZIVevuTest::fastaEntryCountsItsSequenceOnly()
{
    // As pasted from a database: a header, the sequence in lines of ten.
    setText(QStringLiteral(">sp|P69905|HBA_HUMAN Hemoglobin subunit alpha OS=Homo sapiens\n"
                           "ACDEFGHIKL\nMNPQRSTVWY\n"));
    press("pushButtonCalculate");
    press("pushButtonCalculate");
    const QStringList lines = plain().split(QLatin1Char('\n'));
    QCOMPARE(lines.count(QStringLiteral("Analysed protein (peptide) has 20 amino acids")), 2);
    QCOMPARE(lines.count(QStringLiteral("Protein mass: 2395.74 Da")), 2);
    QCOMPARE(lines.last().trimmed(), QStringLiteral("Isoelectric point: 7.35693"));
}

// Insulin and glucagon pasted together are two proteins, not one of 139 residues: each gets the
// report it gets when pasted alone, under a heading that names it.
void ZIVevuTest::twoFastaEntriesGetTwoReports()
{
    const QString insulin = QStringLiteral(
        ">sp|P01308|INS_HUMAN Insulin OS=Homo sapiens\n"
        "MALWMRLLPLLALLALWGPDPAAAFVNQHLCGSHLVEALYLVCGERGFFYTPKTRREAEDLQVGQVELGGGPGAGSLQPLALEGSLQ\n"
        "KRGIVEQCCTSICSLYQLENYCN\n");
    const QString glucagon = QStringLiteral(">glucagon hormone\nHSQGTFTSDYSKYLDSRRAQDFVQWLMNT\n");
    const auto reportOf = [this](const QString &text) {
        setText(text);
        const qsizetype before = plain().split(QLatin1Char('\n')).size();
        press("pushButtonCalculate");
        return plain().split(QLatin1Char('\n')).mid(before);
    };
    const QStringList alone[] = {reportOf(insulin), reportOf(glucagon)};
    QVERIFY(alone[0].contains(QStringLiteral("Analysed protein (peptide) has 110 amino acids")));
    QVERIFY(alone[1].contains(QStringLiteral("Analysed protein (peptide) has 29 amino acids")));

    QStringList expected = alone[0];
    expected.insert(1, QStringLiteral("Entry 1 of 2: sp|P01308|INS_HUMAN"));
    const qsizetype second = expected.size() + 1;
    expected += alone[1];
    expected.insert(second, QStringLiteral("Entry 2 of 2: glucagon"));
    const QStringList first = reportOf(insulin + glucagon);
    QCOMPARE(first, expected);

    // Twice more, the second time as a saved file comes back: the same two reports each time.
    press("pushButtonCalculate");
    setText(plain());
    press("pushButtonCalculate");
    const QStringList lines = plain().split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(lines.size() - 2 * first.size(), first.size()), first);
    QCOMPARE(lines.mid(lines.size() - first.size()), first);

    // The heading is bold, as headings are.
    const QTextDocument *document = child<QTextEdit>("textEdit")->document();
    const QTextBlock heading = document->findBlockByNumber(int(lines.size() - first.size() + 1));
    QCOMPARE(heading.text(), expected.at(1));
    QTextCursor cursor(heading);
    cursor.setPosition(heading.position() + 1);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
}

void ZIVevuTest::oneUndoTakesAPressBack()
{
    setText(QStringLiteral(">a\nACDEFGHIKLMNPQRSTVWY\n>b\nGGG\n"));
    press("pushButtonCalculate");
    const QString afterFirst = plain();
    press("pushButtonCalculate");
    QVERIFY(plain() != afterFirst);
    child<QTextEdit>("textEdit")->undo();
    QCOMPARE(plain(), afterFirst);
}

void ZIVevuTest::reportIsDecidedAtThePress()
{
    setText(kWorkedExample);
    choose(QStringLiteral("Rodwell"));
    press("pushButtonCalculate");
    const QString afterPress = plain();
    choose(QStringLiteral("Solomon"));
    QCOMPARE(plain(), afterPress);
    QVERIFY(afterPress.trimmed().endsWith(QStringLiteral("Isoelectric point: 6.90283")));
}

QTEST_MAIN(ZIVevuTest)
#include "zivevu_test.moc"

// SPDX-License-Identifier: Apache-2.0
#include "app/zivevu.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

#include "app/report.h"

ZIVevu::ZIVevu() : QWidget(nullptr)
{
    setupUi(this);

    // 50 pixels above the middle of the whole screen; a screen smaller than the window gives a
    // negative position, which is used as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        const int x = (desktop.width() - width()) / 2;
        const int y = (desktop.height() - height()) / 2 - 50;
        move(x, y);
    }

    connect(pushButtonBrowse, &QPushButton::clicked, this, &ZIVevu::getPath);
    connect(pushButtonAbout, &QPushButton::clicked, this, &ZIVevu::about);
    connect(pushButtonCalculate, &QPushButton::clicked, this, &ZIVevu::calculate);
    connect(pushButtonSave, &QPushButton::clicked, this, &ZIVevu::save);

    textEdit->append(QStringLiteral("paste here one, raw amino acid sequence of analysed protein"
                                    " (peptide) - uppercase leters counts only"));
}

void ZIVevu::about()
{
    QMessageBox::about(this, QStringLiteral("About Isoelectric point"),
                       QStringLiteral("\n\nVelmora version 1.0\n\n"
                                      "Project site: https://velmora.example.org/\n\n"
                                      "the Velmora developers, 2007\n\n"
                                      "Any sugestions and comments\n"
                                      "please send to: velmora@example.org"));
}

void ZIVevu::calculate()
{
    const QString text = textEdit->document()->toPlainText();
    const QString setName = comboBox->currentText();
    // One edit for the whole press: a text of thousands of FASTA entries gets thousands of
    // reports, and the area would lay itself out again after every line. One undo takes the
    // press back.
    QTextCursor edit(textEdit->document());
    edit.beginEditBlock();
    for (const QString &line : velmora::calculationReport(text, setName))
        textEdit->append(line);
    edit.endEditBlock();
}

// SPDX-License-Identifier: Apache-2.0
#pragma once

// The main window's form, written by hand rather than generated: the building steps keep an
// order that uic would not (it resizes before the texts are set, so the minimum size hint could
// not widen the window, and it fills the chooser its own way).

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizePolicy>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

class Ui_VederozazazIzuvo
{
public:
    // Non-owning: every widget and layout belongs to the window through Qt's parent-child rules.
    QVBoxLayout *vboxLayout = nullptr;
    QGridLayout *gridLayout = nullptr;
    QHBoxLayout *hboxLayout = nullptr;
    QComboBox *comboBox = nullptr;
    QSpacerItem *spacerComboAbout = nullptr;
    QPushButton *pushButtonAbout = nullptr;
    QSpacerItem *spacerRowGap = nullptr;
    QHBoxLayout *hboxLayout1 = nullptr;
    QLabel *label = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *pushButtonBrowse = nullptr;
    QTextEdit *textEdit = nullptr;
    QHBoxLayout *hboxLayout2 = nullptr;
    QPushButton *pushButtonCalculate = nullptr;
    QPushButton *pushButtonSave = nullptr;
    QSpacerItem *spacerSaveClear = nullptr;
    QPushButton *pushButtonClear = nullptr;

    void setupUi(QWidget *VederozazazIzuvo)
    {
        VederozazazIzuvo->setObjectName(QString::fromUtf8("VederozazazIzuvo"));
        // Relative on purpose: found when the program starts from the source tree, silently
        // absent elsewhere.
        VederozazazIzuvo->setWindowIcon(QIcon(QString::fromUtf8("icons/ip_64.png")));

        vboxLayout = new QVBoxLayout(VederozazazIzuvo);
        vboxLayout->setSpacing(6);
        vboxLayout->setContentsMargins(9, 9, 9, 9);
        vboxLayout->setObjectName(QString::fromUtf8("vboxLayout"));

        gridLayout = new QGridLayout();
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setObjectName(QString::fromUtf8("gridLayout"));

        hboxLayout = newRow("hboxLayout");
        comboBox = new QComboBox(VederozazazIzuvo);
        comboBox->setObjectName(QString::fromUtf8("comboBox"));
        hboxLayout->addWidget(comboBox);
        spacerComboAbout = new QSpacerItem(141, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        hboxLayout->addItem(spacerComboAbout);
        pushButtonAbout = newButton(VederozazazIzuvo, "pushButtonAbout", hboxLayout);
        gridLayout->addLayout(hboxLayout, 1, 0);

        spacerRowGap = new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
        gridLayout->addItem(spacerRowGap, 2, 0);

        hboxLayout1 = newRow("hboxLayout1");
        label = new QLabel(VederozazazIzuvo);
        label->setObjectName(QString::fromUtf8("label"));
        hboxLayout1->addWidget(label);
        lineEdit = new QLineEdit(VederozazazIzuvo);
        lineEdit->setObjectName(QString::fromUtf8("lineEdit"));
        hboxLayout1->addWidget(lineEdit);
        pushButtonBrowse = newButton(VederozazazIzuvo, "pushButtonBrowse", hboxLayout1);
        gridLayout->addLayout(hboxLayout1, 0, 0);

        textEdit = new QTextEdit(VederozazazIzuvo);
        textEdit->setObjectName(QString::fromUtf8("textEdit"));
        QFont font;
        font.setPointSize(10);
        textEdit->setFont(font);
        gridLayout->addWidget(textEdit, 3, 0);

        hboxLayout2 = newRow("hboxLayout2");
        pushButtonCalculate = newButton(VederozazazIzuvo, "pushButtonCalculate", hboxLayout2);
        pushButtonSave = newButton(VederozazazIzuvo, "pushButtonSave", hboxLayout2);
        spacerSaveClear = new QSpacerItem(51, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        hboxLayout2->addItem(spacerSaveClear);
        pushButtonClear = newButton(VederozazazIzuvo, "pushButtonClear", hboxLayout2);
        gridLayout->addLayout(hboxLayout2, 4, 0);

        vboxLayout->addLayout(gridLayout, 0);

        retranslateUi(VederozazazIzuvo);

        // After the texts, so that the hint already knows the widest entry and button text.
        VederozazazIzuvo->resize(QSize(443, 345).expandedTo(VederozazazIzuvo->minimumSizeHint()));

        QObject::connect(pushButtonClear, &QPushButton::clicked, textEdit, &QTextEdit::clear);

        QMetaObject::connectSlotsByName(VederozazazIzuvo);
    }

    void retranslateUi(QWidget *VederozazazIzuvo)
    {
        VederozazazIzuvo->setWindowTitle(formText("Vederozazaz Izuvo"));
        comboBox->clear();
        for (const char *name :
             {"EMBOSS", "DTASelect", "Solomon", "Sillero", "Rodwell", "Patrickios", "Wikipedia"})
            comboBox->insertItem(comboBox->count(), QIcon(), formText(name), QVariant());
        pushButtonAbout->setText(formText("About"));
        label->setText(formText(
            "<html><head><meta name=\"qrichtext\" content=\"1\" />"
            "<style type=\"text/css\">\n"
            "p, li { white-space: pre-wrap; }\n"
            "</style></head><body style=\" font-family:'Sans Serif'; font-size:9pt;"
            " font-weight:400; font-style:normal; text-decoration:none;\">\n"
            "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;"
            " -qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:12pt;\">File</span>"
            "</p></body></html>"));
        pushButtonBrowse->setText(formText("Browse.."));
        pushButtonCalculate->setText(formText("Calculate"));
        pushButtonSave->setText(formText("Save"));
        pushButtonClear->setText(formText("Clear"));
    }

private:
    static QString formText(const char *text)
    {
        return QCoreApplication::translate("VederozazazIzuvo", text, nullptr);
    }

    static QHBoxLayout *newRow(const char *objectName)
    {
        auto *row = new QHBoxLayout();
        row->setSpacing(6);
        row->setContentsMargins(0, 0, 0, 0);
        row->setObjectName(QString::fromUtf8(objectName));
        return row;
    }

    static QPushButton *newButton(QWidget *window, const char *objectName, QHBoxLayout *row)
    {
        auto *button = new QPushButton(window);
        button->setObjectName(QString::fromUtf8(objectName));
        row->addWidget(button);
        return button;
    }
};

namespace Ui {
class VederozazazIzuvo : public Ui_VederozazazIzuvo
{
};
} // namespace Ui

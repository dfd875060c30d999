// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one window of the program. Its text area is at once the input and the output: the user
// pastes or loads a sequence into it, Calculate appends a report to it, Save writes it out.
//
// How the pieces fit: the form (app/form) builds the widgets; the slots below stay thin and hand
// every decision that needs no widget to a plain function: which lines are sequence and what the
// report says (app/report.h), how a file's bytes become text and how text reaches the disk
// safely (app/textfile.h); the chemistry itself lives in the Qt-free analysis library.

#include <QWidget>

#include "app/form/ui_vederozazazizuvo.h"

class ZIVevu : public QWidget, private Ui::VederozazazIzuvo
{
    Q_OBJECT

public:
    ZIVevu();

public slots:
    void getPath();
    void about();
    void calculate();
    void save();
};

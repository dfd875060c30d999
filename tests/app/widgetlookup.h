// SPDX-License-Identifier: Apache-2.0
#pragma once

// The window's widgets by object name, as the form names them; a missing one ends the test
// program at once, since every later step would only fail less clearly.

#include <QString>
#include <QWidget>
#include <QtGlobal>

template <typename T> T *namedChild(const QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

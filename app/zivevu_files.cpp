// SPDX-License-Identifier: Apache-2.0
#include "app/zivevu.h"

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextDocument>

#include "app/textfile.h"

namespace {

// Shows the wait cursor for as long as it lives, or until restored early: a message box must
// never come up under a wait cursor, and no path may leave one behind.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    void restore()
    {
        if (active_)
            QApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

// The static QMessageBox::warning guesses the format and would render a file name holding
// markup; names are shown as typed.
void warn(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, ZIVevu::tr("Dock Widgets"), text, QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString encodingName(velmora::TextEncoding encoding)
{
    switch (encoding) {
    case velmora::TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case velmora::TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case velmora::TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case velmora::TextEncoding::Utf32LE:
        return QStringLiteral("UTF-32 LE");
    case velmora::TextEncoding::Utf32BE:
        return QStringLiteral("UTF-32 BE");
    case velmora::TextEncoding::Latin1:
        break;
    }
    return QStringLiteral("Latin-1");
}

} // namespace

void ZIVevu::getPath()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("Choose a file to open"), QString(),
                                                      tr("All Files (*.*)"));
    // Nothing is touched until the file has been read: a cancel or a failure keeps the text.
    if (name.isEmpty())
        return;
    const QString shownName = QDir::toNativeSeparators(name);

    WaitCursor wait;
    QByteArray bytes;
    QString reason;
    if (!velmora::readTextFile(name, &bytes, &reason)) {
        wait.restore();
        warn(this, tr("Cannot read file %1:\n%2.").arg(shownName, reason));
        return;
    }
    const velmora::DecodedText decoded = velmora::decodeText(bytes);
    bytes = QByteArray();
    lineEdit->setText(name);
    // Plain text always: a first line holding a tag must not be rendered and lose its markup.
    textEdit->setPlainText(decoded.text);
    wait.restore();

    if (decoded.zeroByteAt >= 0) {
        warn(this, tr("File %1 holds a zero byte after %2 bytes:\nthe rest of the file was not "
                      "loaded.")
                       .arg(shownName, QString::number(decoded.zeroByteAt)));
    } else if (decoded.replacedInvalid) {
        warn(this, tr("File %1 holds bytes that are not valid %2:\neach was loaded as the "
                      "replacement character U+FFFD.")
                       .arg(shownName, encodingName(decoded.encoding)));
    }
}

void ZIVevu::save()
{
    // The dialog asks before an existing file is replaced, and adds no extension.
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Choose a file name"), QStringLiteral("."), tr("Text Files (*.txt *.text)"));
    if (name.isEmpty())
        return;

    WaitCursor wait;
    QString reason;
    const bool saved =
        velmora::writeTextFile(name, velmora::textToSave(*textEdit->document()), &reason);
    wait.restore();
    if (!saved) {
        // Both at once: a name holding "%2" must not receive the reason in its middle.
        warn(this, tr("Cannot write file %1:\n%2.").arg(QDir::toNativeSeparators(name), reason));
    }
}

// SPDX-License-Identifier: Apache-2.0
#include "app/textfile.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

struct ByteOrderMark {
    char bytes[4];
    qsizetype size;
    TextEncoding encoding;
    QStringConverter::Encoding converter;
    qsizetype unit;
};

// UTF-32 LE first: its mark begins with the two bytes of UTF-16 LE's.
constexpr ByteOrderMark kMarks[] = {
    {{'\xFF', '\xFE', '\0', '\0'}, 4, TextEncoding::Utf32LE, QStringConverter::Utf32LE, 4},
    {{'\0', '\0', '\xFE', '\xFF'}, 4, TextEncoding::Utf32BE, QStringConverter::Utf32BE, 4},
    {{'\xEF', '\xBB', '\xBF', '\0'}, 3, TextEncoding::Utf8, QStringConverter::Utf8, 1},
    {{'\xFF', '\xFE', '\0', '\0'}, 2, TextEncoding::Utf16LE, QStringConverter::Utf16LE, 2},
    {{'\xFE', '\xFF', '\0', '\0'}, 2, TextEncoding::Utf16BE, QStringConverter::Utf16BE, 2},
};

// Stateless, so that a sequence cut short at the end counts as an error instead of waiting for
// more input; a second mark after the first is text and stays.
constexpr QStringConverter::Flags kDecoderFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

QString translated(const char *text)
{
    return QCoreApplication::translate("TextFile", text);
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

bool failWithErrno(QString *error, int code)
{
    return fail(error, qt_error_string(code));
}

// Anything but a regular file: the system has a word for a folder only.
QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return qt_error_string(EISDIR);
    if (S_ISFIFO(mode))
        return translated("Is a named pipe, not a regular file");
    if (S_ISSOCK(mode))
        return translated("Is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return translated("Is a device, not a regular file");
    return translated("Not a regular file");
}

QString tooLargeReason(qsizetype size)
{
    return translated("The file holds %1 bytes; files larger than %2 MiB are not loaded")
        .arg(QString::number(size), QString::number(kMaxLoadBytes / (1024 * 1024)));
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Follows symbolic links to the name they end at, whether or not a file is there yet, so that
// replacing the file never replaces a link.
bool resolveLinks(const QString &path, QString *target, QString *error)
{
    constexpr int kMaxHops = 40;
    QString current = path;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            *target = current;
            return true;
        }
        current = info.symLinkTarget();
    }
    return failWithErrno(error, ELOOP);
}

// A short write carries no reason (the file size limit, a disk filling up): writing the rest
// either goes through or fails with one.
bool writeWhole(QFileDevice &file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// A device or a pipe: written where it is, never replaced. Non-blocking open, so that a pipe
// with no reader fails at once instead of stalling the window.
bool writeInPlace(const QString &path, const QByteArray &bytes, QString *error, bool *wasRegular)
{
    *wasRegular = false;
    const QByteArray name = QFile::encodeName(path);
    Descriptor fd(::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return failWithErrno(error, errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return failWithErrno(error, errno);
    if (S_ISREG(status.st_mode)) {
        // It became a regular file since we looked: that one is replaced safely instead.
        *wasRegular = true;
        return false;
    }
    // From here on a reader exists, and a full pipe should wait for it as a pipe does.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failWithErrno(error, errno);

    QFile file;
    if (!file.open(fd.get(), QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
        return fail(error, file.errorString());
    fd.release();
    if (!writeWhole(file, bytes) || !file.flush() || file.error() != QFileDevice::NoError)
        return fail(error, file.errorString());
    return true;
}

bool writeReplacing(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail(error, file.errorString());
    // Flushed here rather than by commit(), which closes the file and loses the reason.
    if (!writeWhole(file, bytes) || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText result;
    const QByteArrayView all(bytes);

    for (const ByteOrderMark &mark : kMarks) {
        if (!all.startsWith(QByteArrayView(mark.bytes, mark.size)))
            continue;
        const QByteArrayView body = all.sliced(mark.size);
        QStringDecoder decoder(mark.converter, kDecoderFlags);
        result.text = decoder.decode(body);
        result.encoding = mark.encoding;
        result.byteOrderMark = true;
        // The UTF-16 decoder replaces a lone last byte without calling it an error.
        result.replacedInvalid = decoder.hasError() || body.size() % mark.unit != 0;
        return result;
    }

    QByteArrayView head = all;
    // Qt 6.4 hands an empty array's null data to memchr, which the sanitizer rightly rejects.
    const qsizetype zero = all.isEmpty() ? -1 : all.indexOf('\0');
    if (zero >= 0) {
        result.zeroByteAt = zero;
        head = all.first(zero);
    }
    QStringDecoder utf8(QStringConverter::Utf8, kDecoderFlags);
    result.text = utf8.decode(head);
    if (utf8.hasError()) {
        result.text = QString::fromLatin1(head);
        result.encoding = TextEncoding::Latin1;
    } else {
        result.encoding = TextEncoding::Utf8;
    }
    return result;
}

bool readTextFile(const QString &path, QByteArray *bytes, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // Look before opening: opening a device can already do something (rewind a tape, wait for
    // a modem), and opening a pipe waits for a writer.
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return failWithErrno(error, errno);
    if (!S_ISREG(status.st_mode))
        return fail(error, notRegularReason(status.st_mode));

    Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return failWithErrno(error, errno);
    // The name may have been given to something else in between.
    if (::fstat(fd.get(), &status) != 0)
        return failWithErrno(error, errno);
    if (!S_ISREG(status.st_mode))
        return fail(error, notRegularReason(status.st_mode));
    if (status.st_size > kMaxLoadBytes)
        return fail(error, tooLargeReason(status.st_size));

    // Read to the end rather than to the size seen: the file may be growing.
    QByteArray content(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > kMaxLoadBytes)
                return fail(error, tooLargeReason(content.size()));
            content.resize(qMin(content.size() * 2, kMaxLoadBytes + 1));
        }
        const ssize_t got =
            ::read(fd.get(), content.data() + filled, static_cast<size_t>(content.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failWithErrno(error, errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    *bytes = std::move(content);
    return true;
}

QString textToSave(const QTextDocument &document)
{
    QString text = document.toRawText();
    for (QChar &c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // the marks a frame's start and end leave in the raw text
        case 0xFDD1:
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return text;
}

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    // A character the encoding cannot hold would come back as something else: refuse rather
    // than write a file that is not the text.
    if (encoder.hasError())
        return fail(error, translated("The text holds characters that the system's encoding "
                                      "cannot represent"));

    QString target;
    if (!resolveLinks(path, &target, error))
        return false;

    struct stat status;
    if (::stat(QFile::encodeName(target).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode))
            return failWithErrno(error, EISDIR);
        bool wasRegular = false;
        if (writeInPlace(target, bytes, error, &wasRegular))
            return true;
        if (!wasRegular)
            return false;
    }
    return writeReplacing(target, bytes, error);
}

} // namespace velmora

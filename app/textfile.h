// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a file's bytes become the text area's text, and how that text reaches the disk, without a
// widget in sight.
//
// Loading reads regular files only: a named pipe would stall the window until something writes
// to it, and a device such as /dev/zero never ends. Saving goes through QSaveFile, so a failed
// write leaves the old file as it was, except where the name is a device or a pipe, which must
// be written where it is rather than replaced by a regular file.

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace velmora {

enum class TextEncoding { Latin1, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Latin1;
    bool byteOrderMark = false;
    // Where a zero byte ended unmarked text, or -1: the bytes from there on are not in `text`.
    qsizetype zeroByteAt = -1;
    // A marked text held bytes its encoding cannot decode; each became U+FFFD.
    bool replacedInvalid = false;
};

// The largest file that loading accepts. A sequence is a few kilobytes; a file this size is
// something else, and reading it would tie up the window and its memory for nothing.
inline constexpr qsizetype kMaxLoadBytes = qsizetype(256) * 1024 * 1024;

// A byte-order mark selects UTF-8, UTF-16 or UTF-32 in either byte order. Without one, the text
// ends at the first zero byte, and what comes before it is read as UTF-8 when it is valid UTF-8
// and otherwise one Latin-1 character per byte.
DecodedText decodeText(const QByteArray &bytes);

// Reads the whole of a regular file (symbolic links followed), as stored. On failure returns
// false, leaves `bytes` alone and sets `error` to the reason, worded by the system where it
// has a word for it.
bool readTextFile(const QString &path, QByteArray *bytes, QString *error);

// The document's plain text as Save writes it: paragraphs and line breaks as line feeds, like
// QTextDocument::toPlainText(), but a no-break space stays one instead of becoming a space, so
// a UTF-8 file loaded and saved again keeps its bytes.
QString textToSave(const QTextDocument &document);

// Writes `text` in the system's encoding (UTF-8 on Linux), text mode, nothing added. A regular
// file or a new name is replaced only once the whole text is on disk; a symbolic link keeps its
// place and its target gets the text; a device or a pipe is written directly. On failure
// returns false and sets `error` to the reason.
bool writeTextFile(const QString &path, const QString &text, QString *error);

} // namespace velmora

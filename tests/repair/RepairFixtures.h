#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sorvane::test {

// Writes a PDF with one page per text, each page holding its text as real text
// (selectable, extractable) drawn by cairo. Returns the file's bytes.
QByteArray makeTextPdf(const QString& path, const QStringList& pageTexts);

// Damaged forms of a healthy PDF's bytes.
QByteArray withJunkPrefix(const QByteArray& pdf, int junkBytes);
QByteArray withBrokenXref(const QByteArray& pdf);
// Cut just before the cross-reference table: no xref, trailer or EOF marker.
QByteArray truncatedBeforeXref(const QByteArray& pdf);

} // namespace sorvane::test

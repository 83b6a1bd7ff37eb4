#include "core/SorvaneString.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace sorvane {

QString sorvaneDisplayName(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    QStringList words;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString lower = piece.toLower();
        // The first user-perceived character, so a base letter keeps its marks.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
        qsizetype firstEnd = finder.toNextBoundary();
        if (firstEnd <= 0)
            firstEnd = 1;
        words.append(lower.left(firstEnd).toUpper() + lower.mid(firstEnd));
    }
    return words.join(QLatin1Char(' '));
}

bool sorvaneLooksLikeUUID(const QString& text)
{
    static const QRegularExpression hyphenated(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    static const QRegularExpression plain(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    // "$" would also accept a final line break; the whole text must be the UUID.
    if (text.endsWith(QLatin1Char('\n')))
        return false;
    return hyphenated.match(text).hasMatch() || plain.match(text).hasMatch();
}

} // namespace sorvane

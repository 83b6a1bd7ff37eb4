#include "uninstall/FinderOrder.h"

#include <QCollator>

namespace sorvane::FinderOrder {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The next run: all digits or no digits.
QStringView nextRun(QStringView text, qsizetype& pos)
{
    const qsizetype start = pos;
    const bool digits = isDigit(text[pos]);
    while (pos < text.size() && isDigit(text[pos]) == digits)
        ++pos;
    return text.mid(start, pos - start);
}

// Digit runs by value: leading zeros dropped, then the longer number is larger,
// then digit by digit. Arbitrarily long runs never overflow.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

const QCollator& textCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

int compareText(QStringView a, QStringView b)
{
    const int byLocale = textCollator().compare(a, b);
    if (byLocale != 0)
        return byLocale < 0 ? -1 : 1;
    // The collation may still call two different texts equal (a locale without
    // collation data falls back to a plain comparison); case-folded code points
    // keep the answer consistent.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded < 0 ? -1 : (folded > 0 ? 1 : 0);
}

} // namespace

int compare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    // Runs are compared pairwise: a digit run sorts before a text run, two runs
    // of one sort by their own rule. Lexicographic over runs keeps the preorder.
    while (i < a.size() && j < b.size()) {
        const bool aDigits = isDigit(a[i]);
        const bool bDigits = isDigit(b[j]);
        const QStringView ra = nextRun(a, i);
        const QStringView rb = nextRun(b, j);
        int result = 0;
        if (aDigits && bDigits)
            result = compareNumbers(ra, rb);
        else if (aDigits != bDigits)
            result = aDigits ? -1 : 1;
        else
            result = compareText(ra, rb);
        if (result != 0)
            return result;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool lessThan(const QString& a, const QString& b) { return compare(a, b) < 0; }

} // namespace sorvane::FinderOrder

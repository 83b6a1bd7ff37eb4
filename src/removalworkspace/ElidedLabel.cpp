/*
 * Draws a single line of text shortened to the width at hand, either by a plain elide mode or so
 * that a chosen stretch stays readable. The full text is stored, and the shortened form is worked
 * out afresh at each paint, so a resize needs no bookkeeping. tellingParts finds in a list of
 * similar names the stretch that sets each apart; a caller can pass it to setKeptPart after
 * setting the text.
 */
#include "removalworkspace/ElidedLabel.h"

#include <QPainter>
#include <algorithm>
#include <numeric>
#include <QStyle>

namespace sorvane {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent), m_text(text), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    // Ignored lets a layout squeeze the label below the width of its text, which is what makes
    // eliding happen; the height stays that of sizeHint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    // The kept part is a pair of offsets into the old text and would mark the wrong characters in
    // a new one. Set the text first, then the part.
    if (text != m_text)
        m_kept.reset();
    m_text = text;
    setText(text);
    updateGeometry();
    update();
}

void ElidedLabel::setKeptPart(std::optional<std::pair<int, int>> part)
{
    if (part == m_kept)
        return;
    m_kept = part;
    update();
}

QString ElidedLabel::shownText() const
{
    if (m_kept)
        return elideKeeping(m_text, *m_kept, fontMetrics(), contentsRect().width());
    return fontMetrics().elidedText(m_text, m_mode, contentsRect().width());
}

// Returns one half-open range per name, in input order. "report-2021.pdf" and "report-2022.pdf"
// share 10 characters at the start and 4 at the end, leaving 10 to 11; widening to the whole word
// gives 7 to 11, "2021". A single name, or one with an exact duplicate, gets its full length.
QList<std::pair<int, int>> ElidedLabel::tellingParts(const QStringList& names)
{
    const auto count = names.size();
    QList<int> common(count, 0);
    QList<int> commonEnd(count, 0);
    const auto sharedStart = [](QStringView a, QStringView b) {
        qsizetype n = 0;
        while (n < a.size() && n < b.size() && a[n] == b[n])
            ++n;
        return int(n);
    };
    const auto sharedEnd = [](QStringView a, QStringView b) {
        qsizetype n = 0;
        while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n])
            ++n;
        return int(n);
    };
    // The name most like another by its start is its neighbour in sorted
    // order; by its end, its neighbour in order of the reversed names.
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    for (qsizetype i = 1; i < count; ++i) {
        const int shared = sharedStart(names[order[i - 1]], names[order[i]]);
        common[order[i - 1]] = std::max(common[order[i - 1]], shared);
        common[order[i]] = std::max(common[order[i]], shared);
    }
    // Compares from the last character backwards, which orders the names as if reversed without
    // building reversed copies. When one is the ending of the other, the shorter comes first.
    const auto reversedLess = [&](int a, int b) {
        const QString& x = names[a];
        const QString& y = names[b];
        for (qsizetype n = 0; n < x.size() && n < y.size(); ++n)
            if (x[x.size() - 1 - n] != y[y.size() - 1 - n])
                return x[x.size() - 1 - n] < y[y.size() - 1 - n];
        return x.size() < y.size();
    };
    std::sort(order.begin(), order.end(), reversedLess);
    for (qsizetype i = 1; i < count; ++i) {
        const int shared = sharedEnd(names[order[i - 1]], names[order[i]]);
        commonEnd[order[i - 1]] = std::max(commonEnd[order[i - 1]], shared);
        commonEnd[order[i]] = std::max(commonEnd[order[i]], shared);
    }
    QList<std::pair<int, int>> parts;
    parts.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = names[i];
        const int length = int(name.size());
        // Shared start and end can overlap: "aa" beside "aaa" has 2 and 2, so the start would lie
        // at 2 and the end at 0. Taking the smaller and the larger keeps the range in order.
        int from = std::min(common[i], length - commonEnd[i]);
        int to = std::max(common[i], length - commonEnd[i]);
        from = std::clamp(from, 0, length);
        to = std::clamp(to, from, length);
        while (from > 0 && name[from - 1].isLetterOrNumber())
            --from;
        while (to < length && name[to].isLetterOrNumber())
            ++to;
        parts.append({from, to});
    }
    return parts;
}

// Offsets outside the text are clamped, so an outdated range cannot read past the end.
QString ElidedLabel::elideKeeping(const QString& text, std::pair<int, int> kept, const QFontMetrics& metrics, int width)
{
    const int length = int(text.size());
    const int from = std::clamp(kept.first, 0, length);
    const int to = std::clamp(kept.second, from, length);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    if (from == 0 && to == length)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString part = text.mid(from, to - from);
    const QString head = text.left(from);
    const QString tail = text.mid(to);
    const QString ellipsis(QChar(0x2026));
    // A pixel for each joint, where the pieces' advances may not add up exactly.
    const int partWidth = metrics.horizontalAdvance(part);
    const int ellipsisWidth = metrics.horizontalAdvance(ellipsis);
    int room = width - partWidth - 2;
    // Each side that has text needs room for at least an ellipsis. With width 75, a part of 60 and
    // an ellipsis of 10, room is 13 and below 20, so both sides are given up and the ellipsis plus
    // part, 71 with the joint, is returned.
    if (room < (head.isEmpty() ? 0 : ellipsisWidth) + (tail.isEmpty() ? 0 : ellipsisWidth)) {
        // Only the stretch, marked as cut where that still fits.
        if (!head.isEmpty() && partWidth + ellipsisWidth + 1 <= width)
            return ellipsis + part;
        return metrics.elidedText(part, Qt::ElideRight, width);
    }
    // The end (a file's extension, say) keeps up to half of what is left, the
    // start the rest.
    QString shownTail = tail;
    if (metrics.horizontalAdvance(tail) > room / 2)
        shownTail = metrics.elidedText(tail, Qt::ElideLeft,
                                       std::max(room / 2, head.isEmpty() ? room : metrics.horizontalAdvance(ellipsis)));
    room -= metrics.horizontalAdvance(shownTail);
    const QString shownHead = head.isEmpty() ? head : metrics.elidedText(head, Qt::ElideRight, room);
    return shownHead + part + shownTail;
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height()};
}

// Replaces QLabel's own painting, which would draw the full text and clip it; alignment, font and
// palette are still taken from the label.
void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace sorvane

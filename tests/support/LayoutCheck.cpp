#include "support/LayoutCheck.h"

#include "support/PaintRecorder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <optional>

namespace sorvane::test {

namespace {

QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        text = field->placeholderText();
    return QStringLiteral("%1 '%2' \"%3\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                                                text.left(60));
}

bool isControl(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QProgressBar*>(widget)
           || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget)
           || qobject_cast<const QTextEdit*>(widget);
}

bool isScrollViewport(const QWidget* widget)
{
    const auto* area = widget->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget;
}

// The area of `widget` its ancestors up to `window` let show, in the window's
// coordinates; `throughViewports` stops at the first scroll area, which
// legitimately hides what is scrolled away.
QRect shownRect(const QWidget* widget, const QWidget* window, bool throughViewports, QRect part = {})
{
    if (part.isNull())
        part = widget->rect();
    QRect shown(widget->mapTo(window, part.topLeft()), part.size());
    for (const QWidget* up = widget->parentWidget(); up && up != window->parentWidget(); up = up->parentWidget()) {
        if (throughViewports && isScrollViewport(up))
            break;
        shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        if (up == window)
            break;
    }
    return shown;
}

// The area of `widget` in the window's coordinates that only scroll areas and
// the window cut: where it is laid out, whether its containers let it show or not.
QRect laidOutRect(const QWidget* widget, const QWidget* window)
{
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && up != window->parentWidget(); up = up->parentWidget()) {
        if (isScrollViewport(up) || up == window)
            area &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        if (up == window)
            break;
    }
    return area;
}

bool isAncestor(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (up == ancestor)
            return true;
    return false;
}

// Inside an item view (a row's own widgets): their rows are checked by the view.
bool insideItemView(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(up))
            return true;
    return false;
}

// A control its containers cut, where no scroll area can bring the rest in view.
bool clipped(const QWidget* widget, const QWidget* window)
{
    const QRect whole(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QRect shown = shownRect(widget, window, true);
    return shown.width() < whole.width() - 1 || shown.height() < whole.height() - 1;
}

std::optional<QString> cutLabel(const QLabel* label, const QWidget* window)
{
    if (clipped(label, window))
        return QStringLiteral("runs out of its container");
    // Labels that cut their text with an ellipsis by design keep it whole in text().
    if (label->inherits("sorvane::ElidedLabel"))
        return std::nullopt;
    // A plain label given a shortened text, the whole one left to its tool tip.
    const QString text = label->text();
    if (text.endsWith(QChar(0x2026))) {
        const QString tip = QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText();
        if (tip.size() > text.size() && tip.startsWith(text.chopped(1).trimmed()))
            return QStringLiteral("shows its text shortened");
    }
    const QSize hint = label->sizeHint();
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + 1)
            return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height());
        return std::nullopt;
    }
    if (label->pixmap().isNull() && hint.width() > label->width() + 1)
        return QStringLiteral("needs %1 px of width, has %2").arg(hint.width()).arg(label->width());
    if (hint.height() > label->height() + 2 && label->fontMetrics().height() > label->contentsRect().height())
        return QStringLiteral("needs %1 px of height, has %2").arg(hint.height()).arg(label->height());
    return std::nullopt;
}

bool holdsControl(const QWidget* widget)
{
    if (isControl(widget))
        return true;
    for (const QWidget* child : widget->findChildren<QWidget*>())
        if (isControl(child))
            return true;
    return false;
}

// The rows of a list built of row widgets in a scroll area: three or more
// widgets of one kind with controls in them, one under the other in its
// content's layout (between section headings and dividers, say).
QList<const QWidget*> widgetRows(const QScrollArea* area)
{
    const QWidget* content = area->widget();
    if (!content || !content->layout())
        return {};
    QHash<const QMetaObject*, QList<const QWidget*>> byKind;
    QList<const QMetaObject*> kinds;
    for (int i = 0; i < content->layout()->count(); ++i) {
        const QWidget* row = content->layout()->itemAt(i)->widget();
        if (!row || !row->isVisibleTo(content) || !holdsControl(row))
            continue;
        if (!byKind.contains(row->metaObject()))
            kinds << row->metaObject();
        byKind[row->metaObject()] << row;
    }
    for (const QMetaObject* kind : kinds)
        if (byKind[kind].size() >= 3)
            return byKind[kind];
    return {};
}

// A list inside a scrolling page or sheet that scrolls its own rows, of which
// the page lets fewer than three show as it is scrolled now: a scroller inside
// a scroller. (A list as tall as its rows, which the page scrolls, is fine.)
std::optional<QString> nestedShortList(const QAbstractScrollArea* list, int threeRows, const QWidget* window)
{
    bool nested = false;
    for (const QWidget* up = list->parentWidget(); up && up != window && !nested; up = up->parentWidget())
        nested = isScrollViewport(up);
    if (!nested || list->verticalScrollBar()->maximum() == 0)
        return std::nullopt;
    const int shown = shownRect(list->viewport(), window, false).height();
    if (shown >= threeRows)
        return std::nullopt;
    return QStringLiteral("scrolls its rows inside a scrolling page that shows %1 px of them, %2 px for three rows")
        .arg(shown)
        .arg(threeRows);
}

// Which control of a sideways-scrolling area reaches furthest past its edge.
QString sticksOut(const QAbstractScrollArea* area)
{
    const QWidget* furthest = nullptr;
    int furthestRight = area->viewport()->width();
    for (const QWidget* widget : area->viewport()->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(area) || !isControl(widget))
            continue;
        const int right = widget->mapTo(area->viewport(), QPoint(widget->width(), 0)).x();
        if (right > furthestRight) {
            furthest = widget;
            furthestRight = right;
        }
    }
    return furthest ? QStringLiteral(" (%1 reaches %2 px past it)").arg(describe(furthest)).arg(furthestRight - area->viewport()->width())
                    : QString();
}

// The signature of where everything in `window` sits, to tell a settled layout.
QList<QRect> geometries(const QWidget* window)
{
    QList<QRect> all;
    for (const QWidget* widget : window->findChildren<QWidget*>())
        all << (widget->isVisible() ? widget->geometry() : QRect());
    return all;
}

} // namespace

bool wholeInView(const QWidget* widget, const QWidget* window)
{
    return widget->isVisibleTo(window) && shownRect(widget, window, false).size() == widget->size();
}

bool wholeInView(const QWidget* widget, const QRect& part, const QWidget* window)
{
    return widget->isVisibleTo(window) && !part.isEmpty() && shownRect(widget, window, false, part).size() == part.size();
}

bool settleLayout(QWidget* window)
{
    QList<QRect> before;
    int stillRounds = 0;
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QList<QRect> now = geometries(window);
        // A few turns in a row: what a turn posts may move things only in the next.
        stillRounds = now == before ? stillRounds + 1 : 0;
        if (stillRounds == 3)
            return true;
        before = std::move(now);
    }
    return false;
}

LayoutSnapshot layoutSnapshot(QWidget* window)
{
    LayoutSnapshot snapshot;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow())
            continue;
        const QString name = QStringLiteral("%1 '%2'").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        snapshot.widgets << QStringLiteral("%1 %2x%3").arg(name).arg(widget->width()).arg(widget->height());
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget))
            snapshot.scrollRanges << QStringLiteral("%1 scrolls %2 px").arg(name).arg(area->verticalScrollBar()->maximum());
    }
    return snapshot;
}

QStringList layoutChanges(const LayoutSnapshot& before, QWidget* window)
{
    const LayoutSnapshot now = layoutSnapshot(window);
    QStringList changes;
    const auto compare = [&](const QStringList& was, const QStringList& is, const QString& what) {
        if (was.size() != is.size())
            changes << QStringLiteral("%1 %2 shown, now %3").arg(was.size()).arg(what).arg(is.size());
        for (qsizetype i = 0; i < std::min(was.size(), is.size()) && changes.size() < 12; ++i)
            if (was[i] != is[i])
                changes << QStringLiteral("%1 became %2").arg(was[i], is[i]);
    };
    compare(before.widgets, now.widgets, QStringLiteral("widgets"));
    compare(before.scrollRanges, now.scrollRanges, QStringLiteral("scroll areas"));
    return changes;
}

QStringList layoutFaults(QWidget* window)
{
    QStringList faults;
    QList<QWidget*> controls;
    QList<QRect> rects;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || !isControl(widget) || widget->isWindow())
            continue;
        // Laid out in view, though a container may cut it: a control its
        // container hides wholly is as wrong as one it cuts in part.
        const QRect laidOut = laidOutRect(widget, window);
        if (laidOut.isEmpty() || insideItemView(widget, window))
            continue;
        controls << widget;
        rects << laidOut;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (const auto why = cutLabel(label, window))
                faults << QStringLiteral("cut: %1 %2").arg(describe(widget), *why);
        } else if (clipped(widget, window)) {
            faults << QStringLiteral("cut: %1 runs out of its container").arg(describe(widget));
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
            const int rows = view->model()->rowCount(view->rootIndex());
            const int rowHeight = rows > 0 ? view->visualRect(view->model()->index(0, 0, view->rootIndex())).height() : 0;
            if (rows >= 3 && rowHeight > 0 && view->viewport()->height() < 3 * rowHeight)
                faults << QStringLiteral("short list: %1 shows %2 px of %3 px rows").arg(describe(widget)).arg(
                    view->viewport()->height()).arg(rowHeight);
            else if (const auto why = rows >= 3 && rowHeight > 0 ? nestedShortList(view, 3 * rowHeight, window) : std::nullopt)
                faults << QStringLiteral("short list: %1 %2").arg(describe(widget), *why);
        }
    }
    for (const QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(window) || shownRect(area, window, false).isEmpty())
            continue;
        const QList<const QWidget*> rows = widgetRows(area);
        if (rows.isEmpty())
            continue;
        const int threeRows = rows[2]->geometry().bottom() - rows[0]->geometry().top();
        if (area->viewport()->height() < threeRows)
            faults << QStringLiteral("short list: %1 shows %2 px of %3 px for three rows")
                          .arg(describe(area))
                          .arg(area->viewport()->height())
                          .arg(threeRows);
        else if (const auto why = nestedShortList(area, threeRows, window))
            faults << QStringLiteral("short list: %1 %2").arg(describe(area), *why);
    }
    // Content wider than its scroll area is cut at the side, whether a scroll
    // bar reaches it or not.
    for (const QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(window))
            continue;
        const auto* scroll = qobject_cast<const QScrollArea*>(area);
        if (area->horizontalScrollBar()->isVisibleTo(window))
            faults << QStringLiteral("sideways: %1 scrolls sideways%2").arg(describe(area), sticksOut(area));
        else if (scroll && scroll->widget() && scroll->widget()->width() > area->viewport()->width() + 1)
            faults << QStringLiteral("sideways: %1 cuts %2 px of its content at the side")
                          .arg(describe(area))
                          .arg(scroll->widget()->width() - area->viewport()->width());
        // Taller content that no scroll bar reaches.
        if (scroll && scroll->widget() && scroll->widget()->height() > area->viewport()->height() + 1
            && area->verticalScrollBar()->maximum() == 0)
            faults << QStringLiteral("cut: %1 cuts %2 px of its content at the bottom")
                          .arg(describe(area))
                          .arg(scroll->widget()->height() - area->viewport()->height());
    }
    for (const QString& word : brokenWords(recordPainting(window), shownSources(window)))
        faults << QStringLiteral("broken word: %1").arg(word);
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (isAncestor(controls[i], controls[j]) || isAncestor(controls[j], controls[i]))
                continue;
            const QRect both = rects[i] & rects[j];
            if (both.width() > 2 && both.height() > 2)
                faults << QStringLiteral("overlap: %1 and %2").arg(describe(controls[i]), describe(controls[j]));
        }
    // A control laid over a box of other controls (a card, a row) covers what
    // that box shows, whether or not it meets one of its controls.
    for (const QWidget* box : window->findChildren<QWidget*>()) {
        if (!box->isVisibleTo(window) || box->isWindow() || isControl(box) || !holdsControl(box) || isScrollViewport(box)
            || insideItemView(box, window))
            continue;
        const QRect boxRect = laidOutRect(box, window);
        if (boxRect.isEmpty())
            continue;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            if (isAncestor(box, controls[i]) || isAncestor(controls[i], box))
                continue;
            const QRect both = boxRect & rects[i];
            if (both.width() > 2 && both.height() > 2)
                faults << QStringLiteral("overlap: %1 lies over %2").arg(describe(controls[i]), describe(box));
        }
    }
    return faults;
}

} // namespace sorvane::test

/*
 * Lays widgets out as columns in one row, or stacks them at full width when the flexible ones
 * would get too narrow. shown() leaves out the empty items, share() divides the width,
 * sideBySideAt() decides by that share, and arrange() turns the decision into rectangles. Both
 * heightForWidth() and setGeometry() go through arrange(), so measuring and placing choose the
 * same arrangement at the same width.
 */
#include "shell/SideBySideLayout.h"

#include <QHBoxLayout>
#include <QWidget>

namespace sorvane::shell {

namespace {

// An item whose height depends on its width, such as a wrapping label, is asked at the width it
// will get. The minimum wins when larger: a hint of 20 with a minimum of 32 gives 32.
int heightAt(const QLayoutItem* item, int width)
{
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(height, item->minimumSize().height());
}

} // namespace

SideBySideLayout::SideBySideLayout(int columnWidth, QWidget* parent, Height height)
    : QLayout(parent), m_columnWidth(columnWidth), m_height(height)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets in them: deleting a QWidgetItem leaves the widget
// to its parent. The loop ends when takeAt() returns null.
SideBySideLayout::~SideBySideLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void SideBySideLayout::addColumn(QWidget* widget, int width)
{
    // Takes the widget out of a layout that held it and gives it this layout's parent widget; the
    // item alone does neither.
    addChildWidget(widget);
    m_items << Column {new QWidgetItem(widget), width};
    invalidate();
}

void SideBySideLayout::addItem(QLayoutItem* item)
{
    // Items that arrive through QLayout's own addWidget() end up here and become flexible columns.
    m_items << Column {item, 0};
    invalidate();
}

QLayoutItem* SideBySideLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index].item : nullptr;
}

QLayoutItem* SideBySideLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index).item;
    invalidate();
    return item;
}

// A hidden widget's item is normally empty, so its column takes neither width nor spacing, and
// hiding one can bring the others side by side.
QList<SideBySideLayout::Column> SideBySideLayout::shown() const
{
    QList<Column> columns;
    for (const Column& column : m_items)
        if (!column.item->isEmpty())
            columns << column;
    return columns;
}

int SideBySideLayout::share(int width) const
{
    const QList<Column> columns = shown();
    int flexible = 0;
    // With width 620, spacing 20, one column of 200 and two flexible ones, 620 - 40 - 200 leaves
    // 380, so each flexible one gets 190.
    int rest = width - spacing() * std::max(0, int(columns.size()) - 1);
    for (const Column& column : columns) {
        if (column.width > 0)
            rest -= column.width;
        else
            ++flexible;
    }
    return flexible > 0 ? rest / flexible : -1;
}

bool SideBySideLayout::sideBySideAt(int width) const
{
    const QList<Column> columns = shown();
    if (columns.size() < 2)
        return true;
    // Only flexible columns are tested: a share of 190 against a column width of 200 stacks them
    // all.
    const int each = share(width);
    for (const Column& column : columns)
        if (column.width == 0 && each < std::max(m_columnWidth, column.item->minimumSize().width()))
            return false;
    return true;
}

QList<QRect> SideBySideLayout::arrange(const QRect& rect, bool measuring) const
{
    const QList<Column> columns = shown();
    QList<QRect> rects;
    if (columns.isEmpty())
        return rects;
    if (sideBySideAt(rect.width())) {
        const int each = share(rect.width());
        int x = rect.x();
        // Two flexible columns in a width of 101 without spacing have a share of 50; the last
        // starts at 50 and gets 51. A fixed column in last place also runs to the right edge.
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // The last column takes what the division left over.
            const int width = i == columns.size() - 1 ? rect.right() + 1 - x : columns[i].width > 0 ? columns[i].width : each;
            // A filling column asks for its minimum when measured and takes the height of `rect`
            // when placed, unless its minimum is larger.
            const int height = m_height == Height::fill
                                   ? (measuring ? columns[i].item->minimumSize().height()
                                                : std::max(rect.height(), columns[i].item->minimumSize().height()))
                                   : heightAt(columns[i].item, width);
            rects << QRect(x, rect.y(), width, height);
            x += width + spacing();
        }
    } else {
        // Stacked columns keep their own heights, even with Height::fill.
        int y = rect.y();
        for (const Column& column : columns) {
            const int height = heightAt(column.item, rect.width());
            rects << QRect(rect.x(), y, rect.width(), height);
            y += height + spacing();
        }
    }
    return rects;
}

int SideBySideLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const QRect inner(0, 0, width - margins.left() - margins.right(), 0);
    // The rectangle starts at 0, so the lowest edge is the height needed. QRect::bottom() is one
    // less than y plus height, hence the + 1.
    int bottom = 0;
    for (const QRect& rect : arrange(inner, true))
        bottom = std::max(bottom, rect.bottom() + 1);
    return bottom + margins.top() + margins.bottom();
}

QSize SideBySideLayout::sizeHint() const
{
    const QList<Column> columns = shown();
    int width = 0;
    for (const Column& column : columns)
        width += column.width > 0 ? column.width : std::max(m_columnWidth, column.item->sizeHint().width());
    width += spacing() * std::max(0, int(columns.size()) - 1);
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    // The width already includes the margins, which heightForWidth() takes off again before it
    // measures.
    return {width, heightForWidth(width)};
}

QSize SideBySideLayout::minimumSize() const
{
    // One column's width: below what two need side by side they stack.
    int width = 0;
    // Only the tallest single minimum; the full height of a stack is asked for through
    // heightForWidth().
    int height = 0;
    for (const Column& column : shown()) {
        width = std::max(width, column.item->minimumSize().width());
        height = std::max(height, column.item->minimumSize().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void SideBySideLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<Column> columns = shown();
    // arrange() lists the same shown columns in the same order, so an index means the same column
    // in both lists.
    const QList<QRect> rects = arrange(contentsRect(), false);
    for (qsizetype i = 0; i < columns.size(); ++i)
        columns[i].item->setGeometry(rects[i]);
}

QWidget* halvesRow(const QList<QWidget*>& widgets, int spacing, const std::function<QWidget*()>& between)
{
    // The row has no parent yet: the caller takes it over, and with it the widgets, which become
    // children of its halves.
    auto* row = new QWidget;
    // With a column width of 0, the minimum widths of the halves alone decide when the row breaks.
    auto* halves = new SideBySideLayout(0, row);
    halves->setSpacing(spacing);
    // Rounds up: five widgets split into three and two.
    const qsizetype split = (widgets.size() + 1) / 2;
    for (const auto& [from, to] : {std::pair {qsizetype(0), split}, std::pair {split, widgets.size()}}) {
        auto* half = new QWidget(row);
        auto* line = new QHBoxLayout(half);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(spacing);
        for (qsizetype i = from; i < to; ++i) {
            // The index runs on through both halves, so only the very first widget has nothing
            // before it.
            if (between && i > 0)
                line->addWidget(between());
            widgets[i]->setParent(half);
            line->addWidget(widgets[i], 1);
        }
        halves->addColumn(half);
    }
    return row;
}

} // namespace sorvane::shell

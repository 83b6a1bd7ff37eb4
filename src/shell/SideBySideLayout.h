#pragma once

#include <QLayout>
#include <QList>

#include <functional>

namespace sorvane::shell {

// Columns side by side while each flexible one gets `columnWidth` (or its own
// minimum, if larger), one under the other at the full width when the width is
// shorter, so a narrow window scrolls up and down rather than sideways.
// Side by side, a column added with a width keeps it and the flexible ones share
// the rest; each column is as tall as it asks at its width, aligned to the top,
// or, filling, as tall as the layout (no taller than the tallest column's
// minimum is then asked for).
class SideBySideLayout : public QLayout {
public:
    enum class Height { own, fill };
    explicit SideBySideLayout(int columnWidth, QWidget* parent = nullptr, Height height = Height::own);
    ~SideBySideLayout() override;

    // `width` 0: a flexible column.
    void addColumn(QWidget* widget, int width = 0);
    // Whether `width` lays the columns side by side.
    bool sideBySideAt(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Column {
        QLayoutItem* item;
        int width;
    };
    // The columns' rectangles within `rect`, of the shown columns in order.
    QList<QRect> arrange(const QRect& rect, bool measuring) const;
    QList<Column> shown() const;
    // What the flexible columns each get side by side at `width`, or -1 with none.
    int share(int width) const;

    QList<Column> m_items;
    int m_columnWidth;
    Height m_height;
};

// A row of widgets that breaks into two rows of halves when the width is too
// short for all of them, so a narrow window scrolls down rather than sideways.
// `between` makes what stands between two neighbours (a divider, an arrow);
// the second half starts with one when it is given.
QWidget* halvesRow(const QList<QWidget*>& widgets, int spacing, const std::function<QWidget*()>& between = {});

} // namespace sorvane::shell

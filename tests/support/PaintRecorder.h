#pragma once

#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;

namespace sorvane::test {

// What a widget and its children draw, as drawing calls rather than pixels:
// the runs of text with where they sit, and the shapes with their pen.
struct PaintRecord {
    struct Text {
        QString text;
        QFont font;
        // The box of the run's glyphs in the rendered widget's coordinates.
        QRectF box;
        qreal baseline = 0;
        // The widget that drew it, to tell one text's lines from the next's.
        const void* painter = nullptr;
    };
    struct Shape {
        // What the shape covers in the rendered widget's coordinates: its
        // stroke where it has a pen, its fill where it has a brush.
        QPainterPath stroke;
        QPainterPath fill;
        bool operator==(const Shape&) const = default;
    };
    QList<Text> texts;
    QList<Shape> shapes;
};

// Renders `widget` with its children and returns what was drawn.
PaintRecord recordPainting(QWidget* widget);

// Where a sentence of `record` has a word broken over two lines, one line each
// ("…reinstall fr|om this file."): a line that ends inside a word its next line
// goes on with, as one of `sources` (the texts the widgets were given) tells,
// where the text offers no line break. Names and paths (runs with digits, dots,
// slashes, dashes or underscores) may break anywhere. A space at a line's end
// is not drawn: only the source tells a break at a space from one inside a word.
QStringList brokenWords(const PaintRecord& record, const QStringList& sources);
// The texts `window` and its widgets were given to show, item views' rows included.
QStringList shownSources(const QWidget* window);

// What a control draws once it has the keyboard's focus (`focused`) and not
// before (`unfocused`) where it lies over a run of its text: one line for each
// run the focus ring covers.
QStringList ringOverText(const PaintRecord& unfocused, const PaintRecord& focused);

} // namespace sorvane::test

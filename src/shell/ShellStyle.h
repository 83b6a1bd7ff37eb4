#pragma once

#include <QColor>
#include <QFont>

class QWidget;
class QLabel;
class QPainter;
class QScrollArea;
class QRectF;

namespace sorvane::shell {

// The text styles the shared views use, as pixel sizes that read the same on
// every display density.
enum class TextStyle { body, callout, subheadline, caption, caption2, headline, title2 };

QFont textFont(TextStyle style, QFont::Weight weight = QFont::Normal);
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Dimmed text of the current appearance.
QColor secondaryTextColor(const QWidget* widget);
// Normal text of the current appearance.
QColor primaryTextColor(const QWidget* widget);

// Labels show names of applications and files verbatim: never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Names a label that shows only a dash for "no value" as an empty cell in
// `language`, so a reader does not say the dash; any other text is read as it
// stands. Call after each change of its text.
void nameEmptyCell(QLabel* label, const QString& language);
// A tool tip that shows `text` as it stands: names and paths come from outside
// and must never render as rich text.
QString plainToolTip(const QString& text);
// Gives `widget` that tool tip, and `text` itself as what assistive technology
// reads as its description (which would otherwise be the tool tip's markup),
// unless the widget was given a description of its own.
void setPlainToolTip(QWidget* widget, const QString& text);
void setLabelColor(QLabel* label, const QColor& color);

// A scroll area that shows what lies behind it (no frame, no fill of its own
// or of its content). Call after setWidget(): that turns the content's fill on.
void makeTransparent(QScrollArea* scroll);

// A rounded card: `fill` inside, a 1 px `stroke` along the edge (none when invalid).
void paintCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke = {});

} // namespace sorvane::shell

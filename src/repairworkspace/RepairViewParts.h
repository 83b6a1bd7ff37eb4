#pragma once

#include "core/AdaptiveColor.h"
#include "shell/ShellStyle.h"
#include "shell/ThemedWidget.h"

#include <QString>

class QLabel;
class QPushButton;

namespace sorvane::RepairViewParts {

// A rounded card: surface fill and a 1 px border by default.
class Card : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, qreal radius = 12);
    void setColors(AdaptiveColor fill, double fillOpacity, std::optional<AdaptiveColor> stroke, double strokeOpacity = 1,
                   qreal strokeWidth = 1);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
    AdaptiveColor m_fill;
    double m_fillOpacity = 1;
    std::optional<AdaptiveColor> m_stroke;
    double m_strokeOpacity = 1;
    qreal m_strokeWidth = 1;
};

// A capsule label: an optional symbol and a text in one tint, on the tint at 0.1.
class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& symbol, const QString& text, AdaptiveColor tint, const QFont& font, int horizontalPadding,
         int verticalPadding, QWidget* parent = nullptr);
    // A neutral chip: secondary text on the chip colour.
    static Pill* chip(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    QString m_text;
    AdaptiveColor m_tint;
    std::optional<AdaptiveColor> m_fill;
    QFont m_font;
    int m_horizontal;
    int m_vertical;
};

// A symbol drawn in a colour at a size, centred in a column of the given width.
QLabel* symbol(const QString& name, int size, const QColor& color, int columnWidth, QWidget* parent);
// Plain text in a style and colour; wrapping and selection as asked.
QLabel* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent, bool wraps = false,
             bool selectable = false);
// The prominent (filled) and bordered buttons of the repair screens.
QPushButton* prominentButton(const QString& symbolName, const QString& title, QWidget* parent);
QPushButton* borderedButton(const QString& symbolName, const QString& title, QWidget* parent);
// Shows a small spinner in place of the button's label.
void showSpinner(QPushButton* button);

} // namespace sorvane::RepairViewParts

#pragma once

#include "core/AdaptiveColor.h"

#include <QString>

#include <QList>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace sorvane::RecoveryViews {

// A prominent button (the theme's primary look) with a symbol before its title.
QPushButton* prominentButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);
// A bordered button, with a symbol when one is named.
QPushButton* borderedButton(const QString& title, const QString& symbol = {}, QWidget* parent = nullptr);
// A symbol drawn at `size` in a colour of the current appearance.
QLabel* symbolLabel(const QString& symbol, const AdaptiveColor& color, int size, QWidget* parent = nullptr);
void setSymbol(QLabel* label, const QString& symbol, const AdaptiveColor& color, int size);
// Plain text in the caption style, dimmed.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
// A lane card's header row: the symbol, the title over its dimmed explanation;
// the caller adds the lane's controls at its end.
QHBoxLayout* laneHeader(QWidget* card, QLabel* symbol, const QString& title, QLabel* subtitle);
// A list column's heading: caption size, semibold, dimmed, one line.
QLabel* columnHeader(const QString& text, QWidget* parent);
// Lays out a list panel: the headings in one row (the first takes the free
// width), a separator, then the list.
void layOutListPanel(QWidget* panel, const QList<QLabel*>& headings, QWidget* list);
// Chinese when the interface language is Simplified Chinese, English otherwise.
QString pick(const QString& language, const QString& english, const QString& chinese);
// A count as the user's locale writes it (grouping from 1,000 on).
QString localized(qint64 count);

} // namespace sorvane::RecoveryViews

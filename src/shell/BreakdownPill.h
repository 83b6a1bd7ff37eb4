#pragma once

#include "shell/ThemedWidget.h"

namespace sorvane {

// A fixed 110 x 52 label/value pill. A value too wide first shrinks to 0.85 of
// its size, then is cut with an ellipsis.
class BreakdownPill : public shell::ThemedWidget {
    Q_OBJECT
public:
    BreakdownPill(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    // The value as drawn and the font size it is drawn at.
    QString displayedValue() const;
    qreal displayedValueScale() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    QString m_value;
};

} // namespace sorvane

#pragma once

#include <QColor>
#include <QWidget>

namespace sorvane {

// One line of the panel's safety summary: a symbol and a text in a tint.
class DirectSafetyLine : public QWidget {
    Q_OBJECT
public:
    DirectSafetyLine(const QString& systemImage, const QString& text, const QColor& tint, QWidget* parent = nullptr);
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace sorvane

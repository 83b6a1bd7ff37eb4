#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

// One headline figure of the overview: a title, the value and a note, on no fill.
class MetricCard : public QWidget {
    Q_OBJECT
public:
    MetricCard(const QString& title, const QString& value, const QString& note, QWidget* parent = nullptr);

    // New figures for the same card (the overview updates in place), in `language`.
    void setTexts(const QString& title, const QString& value, const QString& note, const QString& language);
    QString title() const;
    QString value() const;
    QString note() const;

private:
    QLabel* m_title;
    QLabel* m_value;
    QLabel* m_note;
};

} // namespace sorvane

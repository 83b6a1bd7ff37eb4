#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

// One tile of the summary strip above the startup list: caption, figure, note.
// It draws no background of its own.
class StartupMetricCard : public QWidget {
    Q_OBJECT
public:
    StartupMetricCard(const QString& title, const QString& value, const QString& note, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& value, const QString& note);
    QString title() const;
    QString value() const;
    QString note() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColors();
    QLabel* m_title;
    QLabel* m_value;
    QLabel* m_note;
};

} // namespace sorvane

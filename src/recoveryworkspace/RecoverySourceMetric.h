#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

// One fact of the recovery source: a small dimmed caption over its value.
class RecoverySourceMetric : public QWidget {
    Q_OBJECT
public:
    RecoverySourceMetric(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString label() const;
    QString value() const;

private:
    QLabel* m_label;
    QLabel* m_value;
};

} // namespace sorvane

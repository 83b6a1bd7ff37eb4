#pragma once

#include "core/SafeCleanupItem.h"

#include <QWidget>

class QLabel;

namespace sorvane {

class AppModel;

// One card per category above the cache and installer list: its size and count.
class SafeCleanupCategoryCard : public QWidget {
    Q_OBJECT
public:
    explicit SafeCleanupCategoryCard(SafeCleanupItem::Category category, QWidget* parent = nullptr);
    void setValues(const AppModel& model, const QList<SafeCleanupItem>& items);
    SafeCleanupItem::Category category() const { return m_category; }
    QString valueText() const;
    QString captionText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SafeCleanupItem::Category m_category;
    QLabel* m_label;
    QLabel* m_value;
    QLabel* m_caption;
};

} // namespace sorvane

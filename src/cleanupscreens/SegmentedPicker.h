#pragma once

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

namespace sorvane {

// A row of segments of which exactly one is chosen, for the filters of the
// cleanup lists. The owner sets titles and the chosen segment; a click
// announces the new index.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QString& accessibleTitle, QWidget* parent = nullptr);

    // Replaces the titles when they differ (the number of segments stays fixed once set).
    void setTitles(const QStringList& titles);
    QStringList titles() const;
    void setCurrentIndex(int index);
    int currentIndex() const;
    // Clicks the segment, as the user would.
    void choose(int index);

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QButtonGroup* m_group;
    QHBoxLayout* m_row;
};

} // namespace sorvane

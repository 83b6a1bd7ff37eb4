#pragma once

#include <QScrollArea>

class QLabel;

namespace sorvane {

// The skeleton card shown while a scan has produced no rows yet: a large
// spinner with a title and a fixed line, above six grey placeholder rows. It
// scrolls when it is given less height than the card needs.
class ScanPlaceholderList : public QScrollArea {
    Q_OBJECT
public:
    ScanPlaceholderList(const QString& title, const QString& language, QWidget* parent = nullptr);

    void setLanguage(const QString& language);
    QString title() const;
    QString line() const;
    static constexpr int rowCount = 6;
    // Width of the first bar of a row: 150 in even rows, 120 in odd ones.
    static int firstBarWidth(int row) { return row % 2 == 0 ? 150 : 120; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_line;
};

} // namespace sorvane

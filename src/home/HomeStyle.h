#pragma once

#include <QFrame>

class QPushButton;
class QVBoxLayout;

namespace sorvane::home {

// A hairline running the height of its row, in the palette's line colour.
class VerticalDivider : public QFrame {
    Q_OBJECT
public:
    explicit VerticalDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The large prominent button of the dashboards: the title with the symbol
// "arrow.right", semibold, in the palette's button colour.
QPushButton* prominentArrowButton(const QString& title, QWidget* parent = nullptr);

// Makes `page` a vertically scrolling page that shows what is painted behind it;
// returns the layout of its content, padded on every side.
QVBoxLayout* scrollingPage(QWidget* page, int padding, int spacing);

} // namespace sorvane::home

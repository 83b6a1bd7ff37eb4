#pragma once

#include <QStackedLayout>

namespace sorvane::shell {

// Pages one over the other whose least height at a width is the shown page's
// least, not its preferred height, as QStackedLayout answers: a page with
// wrapping texts and a list can then fit a short window, the list taking what
// is left, rather than make the page scroll past its action bar.
class FittingStackLayout : public QStackedLayout {
public:
    explicit FittingStackLayout(QWidget* parent = nullptr) : QStackedLayout(parent) {}

    int minimumHeightForWidth(int width) const override;
};

} // namespace sorvane::shell

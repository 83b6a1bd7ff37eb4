#pragma once

#include <QAbstractButton>

namespace sorvane {

class MirelBrand;

// The brand at the top of the sidebar; pressing it leads to the overview.
class SidebarProductHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarProductHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    MirelBrand* brand() const { return m_brand; }

protected:
    // The brand draws itself; the button draws only the keyboard's ring.
    void paintEvent(QPaintEvent*) override;

private:
    MirelBrand* m_brand;
};

} // namespace sorvane

#pragma once

#include <QImage>
#include <QWidget>

namespace sorvane {

// An application's icon stretched to an exact square; without an icon, the "app"
// symbol inset by 12 % of the size in the surrounding text colour.
class RemovalAppIcon : public QWidget {
    Q_OBJECT
public:
    RemovalAppIcon(const QImage& icon, int size, QWidget* parent = nullptr);

    // Where the fallback symbol is drawn (the whole square when there is an icon).
    QRectF contentRect() const;
    bool hasIcon() const { return !m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_icon;
    int m_size;
};

} // namespace sorvane

/*
 * Makes the brand widget one large button that paints only its focus frame.
 */
#include "shell/SidebarProductHeader.h"

#include "shell/KeyboardList.h"
#include "shell/MirelBrand.h"

#include <QHBoxLayout>
#include <QPainter>

namespace sorvane {

SidebarProductHeader::SidebarProductHeader(QWidget* parent) : QAbstractButton(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_brand = new MirelBrand(QStringLiteral("Sorvane"), this);
    // Over the brand the mouse reaches the button itself, which then handles the press and shows
    // its own cursor.
    m_brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_brand);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Sorvane"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The brand's size plus the 12 px margins; the Fixed policy makes it the header's height.
QSize SidebarProductHeader::sizeHint() const
{
    return layout()->sizeHint();
}

void SidebarProductHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    shell::paintFocusFrame(this, painter);
}

} // namespace sorvane

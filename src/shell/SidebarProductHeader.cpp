#include "shell/SidebarProductHeader.h"

#include "shell/MirelBrand.h"

#include <QHBoxLayout>

namespace sorvane {

SidebarProductHeader::SidebarProductHeader(QWidget* parent) : QAbstractButton(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_brand = new MirelBrand(QStringLiteral("Sorvane"), this);
    m_brand->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_brand);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Sorvane"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarProductHeader::sizeHint() const
{
    return layout()->sizeHint();
}

} // namespace sorvane

/*
 * Lays out a fixed 32x32 logo beside a title that takes the remaining width. The logo is drawn by
 * refreshLogo, once at construction and again on palette changes, from the shield artwork or,
 * without it, from a symbol tinted with the accent colour.
 */
#include "shell/MirelBrand.h"

#include "shell/MirelAppearance.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace sorvane {

MirelBrand::MirelBrand(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_logo = new QLabel(this);
    m_logo->setFixedSize(32, 32);
    m_logo->setAlignment(Qt::AlignCenter);
    m_title = shell::plainLabel(title, this);
    m_title->setFont(shell::systemFont(19, QFont::Bold));
    m_title->setWordWrap(true);
    // The Minimum vertical policy treats the label's size hint as its least height, so wrapped
    // lines are not squeezed.
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    refreshLogo();
}

QString MirelBrand::title() const
{
    return m_title->text();
}

void MirelBrand::changeEvent(QEvent* event)
{
    // The fallback symbol has its colour baked into the pixmap, so a switch between light and dark
    // needs a new one.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshLogo();
    QWidget::changeEvent(event);
}

void MirelBrand::refreshLogo()
{
    const QImage shield = MirelAppearance::image(MirelAppearance::Asset::shield);
    m_artwork = !shield.isNull();
    const qreal dpr = devicePixelRatioF();
    if (!m_artwork) {
        m_logo->setPixmap(shell::SymbolImage::pixmap(QStringLiteral("checkmark.shield.fill"), 24,
                                                     MirelAppearance::accent().resolved(palette()), dpr));
        return;
    }
    // Scaled to fit 32x32, clipped to a rounded square of radius 8.
    QPixmap logo(QSize(32, 32) * dpr);
    // Set before the painter opens, so the drawing below works in 32x32 units whatever the pixel
    // count: 64x64 pixels at a ratio of 2.
    logo.setDevicePixelRatio(dpr);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
    painter.setClipPath(clip);
    // A 64x48 shield becomes 32x24 and starts at y = (32 - 24) / 2 = 4, which centres it.
    const QSizeF fitted = QSizeF(shield.size()).scaled(32, 32, Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF((32 - fitted.width()) / 2, (32 - fitted.height()) / 2), fitted), shield);
    painter.end();
    m_logo->setPixmap(logo);
}

} // namespace sorvane

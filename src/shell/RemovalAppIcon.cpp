/*
 * Paints an application's icon, or a symbol when there is none, in a widget of fixed square size.
 * hasIcon() picks the case for both contentRect() and paintEvent(), so the reported area and the
 * painted one agree.
 */
#include "shell/RemovalAppIcon.h"

#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"

#include <QPainter>

namespace sorvane {

RemovalAppIcon::RemovalAppIcon(const AppInfo& app, int size, QWidget* parent) : RemovalAppIcon(app.icon, size, parent) {}

RemovalAppIcon::RemovalAppIcon(std::optional<QIcon> icon, int size, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_size(size)
{
    setFixedSize(size, size);
    // Decorative: the row or sheet around it names the application.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

QRectF RemovalAppIcon::contentRect() const
{
    if (hasIcon())
        return QRectF(0, 0, m_size, m_size);
    // A size of 50 gives an inset of 6 on each side and a box of 38 by 38.
    const qreal inset = 0.12 * m_size;
    return QRectF(inset, inset, m_size - 2 * inset, m_size - 2 * inset);
}

void RemovalAppIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasIcon()) {
        // Stretched to the exact square, whatever the image's own proportions.
        const int side = qRound(m_size * devicePixelRatioF());
        // Finds the listed size with the largest area; an icon that lists no sizes leaves this
        // empty, and the device pixel square is asked for instead.
        QSize best;
        for (const QSize& available : m_icon->availableSizes())
            if (best.isEmpty() || available.width() * available.height() > best.width() * best.height())
                best = available;
        // expandedTo() takes the larger value for each dimension: a best size of 48 by 24 with a
        // side of 64 asks for 64 by 64. The icon may still return a smaller pixmap, which the draw
        // below stretches.
        const QPixmap image = m_icon->pixmap(best.isEmpty() ? QSize(side, side) : best.expandedTo(QSize(side, side)));
        painter.drawPixmap(contentRect(), image, QRectF(image.rect()));
        return;
    }
    const QRectF box = contentRect();
    // A size of 32 gives a box 24.32 wide, so the symbol is 24 wide.
    const int side = qRound(qMin(box.width(), box.height()));
    painter.drawPixmap(box.topLeft(), shell::SymbolImage::pixmap(QStringLiteral("app"), side, shell::primaryTextColor(this),
                                                                 devicePixelRatioF()));
}

} // namespace sorvane

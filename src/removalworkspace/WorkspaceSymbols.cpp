#include "removalworkspace/WorkspaceSymbols.h"

#include "shell/SymbolImage.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace sorvane::WorkspaceSymbols {

namespace {

// 24x24 drawings; "C" is replaced by the tint.
const QHash<QString, QString>& drawings()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("arrow.up.forward"), QStringLiteral(R"(<path d="M7 17 17 7M9 7h8v8" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)")},
        {QStringLiteral("arrow.right"), QStringLiteral(R"(<path d="M4.5 12h14M13 6.5l5.5 5.5-5.5 5.5" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)")},
        {QStringLiteral("chevron.right"), QStringLiteral(R"(<path d="m9 5 7 7-7 7" fill="none" stroke="C" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>)")},
        {QStringLiteral("info.circle"), QStringLiteral(R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 11v5.5" stroke="C" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="7.8" r="1.2" fill="C"/>)")},
        {QStringLiteral("questionmark.circle"), QStringLiteral(R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="C" stroke-width="1.8"/><path d="M9.6 9.6a2.5 2.5 0 1 1 3.6 2.2c-.8.4-1.2 1-1.2 1.9v.4" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="16.9" r="1.1" fill="C"/>)")},
        {QStringLiteral("lock"), QStringLiteral(R"(<rect x="5" y="10.5" width="14" height="10" rx="2" fill="none" stroke="C" stroke-width="1.8"/><path d="M8 10.5V8a4 4 0 0 1 8 0v2.5" fill="none" stroke="C" stroke-width="1.8"/>)")},
        {QStringLiteral("lock.shield"), QStringLiteral(R"(<path d="M12 3 4.5 6v5.5c0 4.5 3.2 8 7.5 9.5 4.3-1.5 7.5-5 7.5-9.5V6z" fill="none" stroke="C" stroke-width="1.7" stroke-linejoin="round"/><rect x="9" y="11" width="6" height="4.5" rx="1" fill="C"/><path d="M10.3 11V9.8a1.7 1.7 0 0 1 3.4 0V11" fill="none" stroke="C" stroke-width="1.4"/>)")},
        {QStringLiteral("waveform.path"), QStringLiteral(R"(<path d="M2.5 12h3l2-6 3 12 3-15 3 15 2-6h4" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)")},
        {QStringLiteral("checkmark.circle"), QStringLiteral(R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="C" stroke-width="1.8"/><path d="m8 12.3 2.7 2.7L16.2 9.3" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)")},
        {QStringLiteral("archivebox"), QStringLiteral(R"(<rect x="3" y="4.5" width="18" height="4.5" rx="1" fill="none" stroke="C" stroke-width="1.7"/><path d="M4.5 9v9.5a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5V9M10 12.5h4" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)")},
        {QStringLiteral("gearshape.2"), QStringLiteral(R"(<circle cx="9" cy="10" r="4.2" fill="none" stroke="C" stroke-width="1.7"/><circle cx="9" cy="10" r="1.4" fill="C"/><path d="M9 3.5v1.8M9 14.7v1.8M2.5 10h1.8M13.7 10h1.8M4.4 5.4l1.3 1.3M12.3 13.3l1.3 1.3M4.4 14.6l1.3-1.3M12.3 6.7l1.3-1.3" stroke="C" stroke-width="1.6" stroke-linecap="round"/><circle cx="17.5" cy="17.5" r="2.6" fill="none" stroke="C" stroke-width="1.5"/><path d="M17.5 13.6v1.2M17.5 20.2v1.2M13.6 17.5h1.2M20.2 17.5h1.2" stroke="C" stroke-width="1.4" stroke-linecap="round"/>)")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral(R"(<path d="M12 3.5 20 8l-8 4.5L4 8z" fill="none" stroke="C" stroke-width="1.4" stroke-linejoin="round"/><path d="m4 12 8 4.5 8-4.5M4 16l8 4.5 8-4.5" fill="none" stroke="C" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"/>)")},
    };
    return table;
}

QPixmap render(const QString& body, int size, const QColor& color, qreal dpr)
{
    QString tinted = body;
    tinted.replace(QStringLiteral("\"C\""), QLatin1Char('"') + color.name(QColor::HexRgb) + QLatin1Char('"'));
    QSvgRenderer renderer(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">%1</svg>").arg(tinted).toUtf8());
    const int px = qMax(1, qRound(size * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

bool hasDrawing(const QString& name)
{
    return drawings().contains(name) || shell::SymbolImage::hasOwnDrawing(name);
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio)
{
    const auto it = drawings().constFind(name);
    if (it != drawings().constEnd())
        return render(*it, size, color, devicePixelRatio);
    return shell::SymbolImage::pixmap(name, size, color, devicePixelRatio);
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    QIcon result;
    for (const qreal dpr : {1.0, 2.0})
        result.addPixmap(pixmap(name, size, color, dpr));
    return result;
}

} // namespace sorvane::WorkspaceSymbols

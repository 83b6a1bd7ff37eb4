#include "shell/ApplicationTheme.h"

#include "core/DezazerUredode.h"
#include "platform/Appearance.h"
#include "shell/MirelAppearance.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace sorvane::shell {

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The desktop's style with check boxes drawn from the palette the theme sets:
// an outline that stands out from any fill around it, the accent when ticked,
// and a plainly dimmed box when the control is locked.
class ThemeControlStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // A button's keyboard ring in two tones, so it reads on the accent-filled
    // buttons as well as on plain ones.
    static void drawButtonFocus(const QStyleOption* option, QPainter* painter)
    {
        const QRectF ring = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 3));
        painter->drawRoundedRect(ring, 6, 6);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::HighlightedText), 1.2));
        painter->drawRoundedRect(ring.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        painter->restore();
    }

    static bool keyboardFocused(const QStyleOption* option)
    {
        return (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    }

    // What a button's ring takes at each side of its frame: a button whose
    // label fills it is this much larger, so the ring stays clear of the label.
    static constexpr int ringRoom = 4;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize needed = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* push = type == CT_PushButton ? qstyleoption_cast<const QStyleOptionButton*>(option) : nullptr;
        const auto* tool = type == CT_ToolButton ? qstyleoption_cast<const QStyleOptionToolButton*>(option) : nullptr;
        // Flat and raised-on-hover buttons fit their label closely.
        if ((push && (push->features & QStyleOptionButton::Flat)) || (tool && (tool->state & State_AutoRaise)))
            needed += QSize(2 * ringRoom, 2 * ringRoom);
        return needed;
    }

    // Flat push buttons and raised-on-hover tool buttons draw no focus of their
    // own in the desktop's styles: they get the same ring as the other buttons.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The label of a raised-on-hover tool button keeps inside its ring.
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
            tool && element == CE_ToolButtonLabel && (tool->state & State_AutoRaise)) {
            QStyleOptionToolButton inside(*tool);
            inside.rect = tool->rect.adjusted(ringRoom, 0, -ringRoom, 0);
            QProxyStyle::drawControl(element, &inside, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element == CE_PushButton && keyboardFocused(option))
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
                button && (button->features & QStyleOptionButton::Flat))
                drawButtonFocus(option, painter);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ToolButton && keyboardFocused(option) && (option->state & State_AutoRaise))
            drawButtonFocus(option, painter);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget)) {
            // A check box shows the keyboard's place on its box.
            if (qobject_cast<const QCheckBox*>(widget))
                return;
            // Styles and style sheets ask for it round the label, which the
            // ring then covers: it goes round the button's frame instead.
            QStyleOption frame(*option);
            frame.rect = widget->rect();
            drawButtonFocus(&frame, painter);
            return;
        }
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette& palette = option->palette;
        const bool enabled = option->state & State_Enabled;
        const bool ticked = option->state & (State_On | State_NoChange);
        const int side = std::min(option->rect.width(), option->rect.height()) - 2;
        const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0 + 0.5,
                         option->rect.y() + (option->rect.height() - side) / 2.0 + 0.5, side - 1, side - 1);
        const QColor text = palette.color(QPalette::Active, QPalette::Text);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            painter->setOpacity(0.4);
        if (ticked) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? palette.color(QPalette::Active, QPalette::Highlight) : text);
        } else {
            painter->setPen(QPen(withAlpha(text, 0.55), 1));
            painter->setBrush(palette.color(QPalette::Active, QPalette::Base));
        }
        painter->drawRoundedRect(box, 3.5, 3.5);
        if (ticked) {
            const QColor mark = enabled ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                        : palette.color(QPalette::Active, QPalette::Base);
            painter->setPen(QPen(mark, std::max(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                                  QPointF(box.right() - side * 0.25, box.center().y()));
            } else {
                QPainterPath tick;
                tick.moveTo(box.left() + side * 0.24, box.top() + side * 0.52);
                tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.70);
                tick.lineTo(box.left() + side * 0.76, box.top() + side * 0.30);
                painter->drawPath(tick);
            }
        }
        painter->setOpacity(1);
        // The keyboard's place: a ring in the accent around the box.
        if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
            painter->setPen(QPen(withAlpha(palette.color(QPalette::Active, QPalette::Highlight), 0.8), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
        }
        painter->restore();
    }
};

} // namespace

QString ApplicationTheme::boldChineseFamily()
{
    const QStringList preferred {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC")};
    QStringList candidates = preferred;
    candidates << QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : std::as_const(candidates)) {
        if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
            continue;
        const QStringList styles = QFontDatabase::styles(family);
        const bool bold = std::any_of(styles.cbegin(), styles.cend(), [&family](const QString& style) {
            return QFontDatabase::weight(family, style) >= QFont::DemiBold && !QFontDatabase::italic(family, style);
        });
        if (bold)
            return family;
    }
    return {};
}

ApplicationTheme::ApplicationTheme(QObject* parent) : QObject(parent)
{
    m_previous = QApplication::palette();
    m_previousFont = QApplication::font();
    addChineseFallback();
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Once: a theme inside another keeps the outer one's style.
        if (!dynamic_cast<ThemeControlStyle*>(QApplication::style())) {
            m_platformStyleName = QApplication::style()->name();
            QStyle* platform = QStyleFactory::create(m_platformStyleName);
            if (!platform)
                platform = QStyleFactory::create(QStringLiteral("Fusion"));
            auto* style = new ThemeControlStyle(platform);
            m_platformStyle = style;
            QApplication::setStyle(style);
        }
        application->installEventFilter(this);
    }
    apply();
}

ApplicationTheme::~ApplicationTheme()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_platformStyle && QApplication::style() == m_platformStyle.data()) {
        if (QStyle* platform = QStyleFactory::create(m_platformStyleName))
            QApplication::setStyle(platform);
    }
    QApplication::setPalette(m_previous);
    QApplication::setFont(m_previousFont);
}

QPalette ApplicationTheme::themed(const QPalette& platform)
{
    const bool dark = platform::Appearance::isDark(platform);
    const auto pick = [dark](const AdaptiveColor& colour) { return colour.resolved(dark); };
    QPalette p = platform;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, pick(DezazerUredode::surface()));
        p.setColor(group, QPalette::AlternateBase, pick(DezazerUredode::inset()));
        p.setColor(group, QPalette::PlaceholderText, pick(DezazerUredode::muted()));
        p.setColor(group, QPalette::Highlight, pick(MirelAppearance::accent()));
        p.setColor(group, QPalette::HighlightedText, pick(MirelAppearance::canvas()));
        p.setColor(group, QPalette::ToolTipBase, pick(DezazerUredode::surface()));
        p.setColor(group, QPalette::ToolTipText, pick(DezazerUredode::ink()));
        // Frames and separators the style draws.
        p.setColor(group, QPalette::Light, pick(DezazerUredode::surface()).lighter(dark ? 140 : 100));
        p.setColor(group, QPalette::Midlight, pick(DezazerUredode::inset()));
        p.setColor(group, QPalette::Mid, pick(DezazerUredode::line()));
        p.setColor(group, QPalette::Dark, pick(DezazerUredode::line()).darker(dark ? 110 : 130));
    }
    // Fills of a locked control stay in the appearance (a desktop may leave
    // them at its light defaults) ...
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase, QPalette::Light,
                                           QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    // ... and it reads as locked: dimmed text on the page's own fill.
    const QColor dimmed = withAlpha(pick(DezazerUredode::muted()), 0.6);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Base, pick(DezazerUredode::canvas()));
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, pick(DezazerUredode::line()));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, pick(DezazerUredode::ink()));
    return p;
}

void ApplicationTheme::addChineseFallback()
{
    // Chinese text falls back to a family with a bold face, so headings in
    // Chinese are as bold as in English (the desktop may prefer a regular-only
    // one), whatever font the desktop sets, whenever it sets it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QString chinese = boldChineseFamily();
    if (chinese.isEmpty())
        return;
    QFont font = QApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    if (families.contains(chinese))
        return;
    families << chinese;
    font.setFamilies(families);
    QApplication::setFont(font);
}

bool ApplicationTheme::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop set its font: Chinese falls back to the bold-capable family again.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationFontChange)
        QMetaObject::invokeMethod(this, &ApplicationTheme::addChineseFallback, Qt::QueuedConnection);
    // The desktop changed its palette (or appearance): lay the theme over it again.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && !m_applying)
        QMetaObject::invokeMethod(this, &ApplicationTheme::apply, Qt::QueuedConnection);
    return false;
}

void ApplicationTheme::apply()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QPalette current = QGuiApplication::palette();
    const QPalette wanted = themed(current);
    if (wanted == current)
        return;
    m_applying = true;
    QGuiApplication::setPalette(wanted);
    m_applying = false;
}

} // namespace sorvane::shell

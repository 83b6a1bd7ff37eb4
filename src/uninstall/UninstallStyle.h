#pragma once

#include "core/AdaptiveColor.h"
#include "uninstall/AppFilter.h"

#include <QFont>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QBoxLayout;

namespace sorvane::uninstall {

// A label that shows its text verbatim (names of applications and files are
// never markup), in the given font.
QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
// A label that wraps onto as many lines as its text needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
void setColor(QLabel* label, const QColor& color);
// The colour for the palette the widget draws with.
QColor resolved(const AdaptiveColor& color, const QWidget* widget);

// A plain container drawn as a rounded card: a fill and an optional outline,
// both following the appearance.
class Card : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<AdaptiveColor> fill;
        std::optional<AdaptiveColor> stroke;
        qreal radius = 10;
        qreal strokeWidth = 1;
    };
    explicit Card(Look look, QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look m_look;
};

// The small rounded status label of the workspace rows and detail lines.
class MirelBadge : public QWidget {
    Q_OBJECT
public:
    MirelBadge(const QString& text, bool warning, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    bool isWarning() const { return m_warning; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    bool m_warning;
};

// A symbol image at a fixed size in a colour; hidden from assistive technology
// when decorative.
QLabel* symbolLabel(const QString& name, int size, const QColor& color, QWidget* parent = nullptr);

// A hairline across its width in the palette's line colour.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A prominent button tinted with the palette's button colour (white text,
// the line colour when disabled).
void styleProminentButton(QAbstractButton* button);

// The filter menu: one entry per filter in the language, `selected` current,
// without announcing the change.
void fillFilterMenu(QComboBox* menu, AppFilter selected, const QString& language);

// Shows at once the children a redraw added under a visible widget (a layout
// would show them only on the next event turn), so the new content is whole
// when it is next painted or measured.
void showNewChildren(QWidget* root);

// Removes and deletes every item of the layout (widgets included).
void clearLayout(QBoxLayout* layout);

} // namespace sorvane::uninstall


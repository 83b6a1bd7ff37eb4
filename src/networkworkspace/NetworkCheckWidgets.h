#pragma once

#include "core/AdaptiveColor.h"
#include "network/RunningAppNetworkSnapshot.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace sorvane::NetworkCheckWidgets {

// Many model changes in one turn of the event loop give one redraw.
class RebuildScheduler {
public:
    RebuildScheduler(QObject* owner, std::function<void()> rebuild) : m_owner(owner), m_rebuild(std::move(rebuild)) {}
    void schedule();
    // Redraws now; a scheduled redraw is dropped.
    void now();

private:
    QObject* m_owner;
    std::function<void()> m_rebuild;
    bool m_pending = false;
};

// A warning alert with a destructive button and a cancel button, opened window-modal
// and deleted when closed. `onConfirm` runs for the destructive button; `onClosed`
// whichever way it closes.
QMessageBox* openConfirmation(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                              const QString& destructiveTitle, const QString& cancelTitle, std::function<void()> onConfirm,
                              std::function<void()> onClosed);

// A rounded card: its fill and hairline follow the appearance.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(AdaptiveColor fill, AdaptiveColor stroke, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor m_fill;
    AdaptiveColor m_stroke;
    qreal m_radius;
};

// A symbol image in a label.
QLabel* symbol(const QString& name, int size, const QColor& color, QWidget* parent);
// Plain text (never markup) in a font and colour, wrapping when asked.
QLabel* text(const QString& content, const QFont& font, const QColor& color, QWidget* parent, bool wrap = true);
// A filled button in the tint with white text: the prominent bordered style.
void makeProminent(QPushButton* button, const QColor& tint);

// One step of the connection path: symbol, title and a two-line detail in an
// area 118 wide and at least 58 high (taller for a title of two lines), with 8
// of padding.
class PathStep : public Card {
    Q_OBJECT
public:
    PathStep(const QString& title, const QString& detail, const QString& symbolName, const QColor& color,
             QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString symbolName() const { return m_symbol; }

private:
    QString m_title;
    QString m_detail;
    QString m_symbol;
};

// A networked-application tile: 150 by 76, symbol, name (two lines) and detail (one line).
class NetworkTile : public QAbstractButton {
    Q_OBJECT
public:
    NetworkTile(const RunningAppNetworkSnapshot& snapshot, const QString& symbolName, const QColor& symbolColor,
                const QString& detail, const QString& toolTip, QWidget* parent = nullptr);
    const RunningAppNetworkSnapshot& snapshot() const { return m_snapshot; }
    QString detail() const { return m_detail; }
    QString symbolName() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RunningAppNetworkSnapshot m_snapshot;
    QString m_symbol;
    QColor m_symbolColor;
    QString m_detail;
};

} // namespace sorvane::NetworkCheckWidgets

#pragma once

#include "core/SidebarItem.h"

#include <QAbstractButton>

namespace sorvane {

// One navigation row of the sidebar: the item's symbol and title; the selected
// row sits on the Mirel gradient in white semibold text. The whole padded
// rectangle takes clicks.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(SidebarItem item, const QString& language, QWidget* parent = nullptr);

    SidebarItem item() const { return m_item; }
    void setLanguage(const QString& language);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    QSize sizeHint() const override;
    // The width a row needs to show `title` whole, selected.
    static int widthFor(const QString& title);
    QSize minimumSizeHint() const override;

signals:
    // Up (-1) or Down (+1) on the focused row: the sidebar moves the selection.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Clicks only select; the row never unchecks itself.
    void nextCheckState() override {}

private:
    SidebarItem m_item;
    // Focus that came from the keyboard shows a ring; a click's does not.
    bool m_keyboardFocus = false;
};

} // namespace sorvane

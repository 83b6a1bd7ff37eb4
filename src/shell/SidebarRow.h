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
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // Clicks only select; the row never unchecks itself.
    void nextCheckState() override {}

private:
    SidebarItem m_item;
};

} // namespace sorvane

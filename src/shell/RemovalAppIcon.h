#pragma once

#include <QIcon>
#include <QWidget>
#include <optional>

#include "core/AppInfo.h"

namespace sorvane {

// An application's icon stretched to an exact square; without an icon, the "app"
// symbol inset by 12 % of the size in the surrounding text colour.
class RemovalAppIcon : public QWidget {
    Q_OBJECT
public:
    RemovalAppIcon(const AppInfo& app, int size, QWidget* parent = nullptr);
    RemovalAppIcon(std::optional<QIcon> icon, int size, QWidget* parent = nullptr);

    // Where the fallback symbol is drawn (the whole square when there is an icon).
    QRectF contentRect() const;
    bool hasIcon() const { return m_icon && !m_icon->isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QIcon> m_icon;
    int m_size;
};

} // namespace sorvane

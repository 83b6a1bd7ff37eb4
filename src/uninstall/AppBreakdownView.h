#pragma once

#include "core/AppInfo.h"

#include <QWidget>

class QHBoxLayout;

namespace sorvane {

// An application's footprint broken down by category as a strip of pills; as
// many pills as the width allows (three to six), the rest left out.
class AppBreakdownView : public QWidget {
    Q_OBJECT
public:
    explicit AppBreakdownView(const AppInfo& app, QWidget* parent = nullptr);

    struct Item {
        QString label;
        QString value;
    };
    // The entries with something to show, in order.
    static QList<Item> items(const AppInfo& app);
    static int visibleCount(qreal width);
    // The pills on view.
    QList<Item> shownItems() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPills();

    AppInfo m_app;
    QHBoxLayout* m_row;
    int m_shown = -1;
};

} // namespace sorvane

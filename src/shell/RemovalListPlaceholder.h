#pragma once

#include "shell/ThemedWidget.h"

class QLabel;

namespace sorvane {

// The static skeleton list shown while a list is read: a caption and five rows
// of bars, the same for every title.
class RemovalListPlaceholder : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit RemovalListPlaceholder(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    static constexpr int rowCount = 5;

protected:
    void refreshColors() override;

private:
    QLabel* m_title;
};

} // namespace sorvane

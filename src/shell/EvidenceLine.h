#pragma once

#include "shell/ThemedWidget.h"

class QLabel;

namespace sorvane {

namespace shell { class SelectableText; }

// A small caption above a selectable value that wraps completely (a long path
// included) and is never cut off.
class EvidenceLine : public shell::ThemedWidget {
    Q_OBJECT
public:
    EvidenceLine(const QString& title, const QString& value, QWidget* parent = nullptr);

    QString title() const;
    QString value() const;
    shell::SelectableText* valueView() const { return m_value; }

protected:
    void refreshColors() override;

private:
    QLabel* m_title;
    shell::SelectableText* m_value;
};

} // namespace sorvane

#pragma once

#include "shell/ThemedWidget.h"

class QLabel;

namespace sorvane {

namespace shell { class ActivitySpinner; }

// A spinner beside one status text on a small card; the text wraps and the
// card grows with it.
class ProgressStatusRow : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit ProgressStatusRow(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void refreshColors() override;

private:
    shell::ActivitySpinner* m_spinner;
    QLabel* m_text;
};

} // namespace sorvane

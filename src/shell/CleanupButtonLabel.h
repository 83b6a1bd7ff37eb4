#pragma once

#include <QWidget>

class QLabel;

namespace sorvane {

namespace shell { class ActivitySpinner; }

// The label of a confirm button that moves items to the Trash: a Trash symbol
// and "Move to Trash", or a spinner and "Moving" while the run executes. Placed
// inside the button; the button decides font, colour and enabled state.
class CleanupButtonLabel : public QWidget {
    Q_OBJECT
public:
    CleanupButtonLabel(bool isWorking, const QString& language, QWidget* parent = nullptr);

    void setWorking(bool isWorking);
    void setLanguage(const QString& language);
    bool isWorking() const { return m_working; }
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    bool m_working;
    QString m_language;
    shell::ActivitySpinner* m_spinner;
    QLabel* m_symbol;
    QLabel* m_text;
};

} // namespace sorvane

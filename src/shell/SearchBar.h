#pragma once

#include "shell/ThemedWidget.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace sorvane {

// The search field of the lists: a magnifying glass, a borderless one-line field
// and a clear button shown while the text is not empty; the whole card is framed
// while the field has the focus. The screen owns the
// text: it sets it with setText() and follows textChanged().
class SearchBar : public shell::ThemedWidget {
    Q_OBJECT
public:
    SearchBar(const QString& placeholder, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    // The hint the empty field shows, which is also the field's accessible name.
    void setPlaceholder(const QString& placeholder);
    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void refreshColors() override;

private:
    QLabel* m_glass;
    QLineEdit* m_field;
    QToolButton* m_clear;
};

} // namespace sorvane

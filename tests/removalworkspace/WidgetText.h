#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace sorvane::test {

// Every text a person would read in the widget: labels (whole texts, also of
// labels that cut their text) and buttons that are not hidden.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isHidden() && !label->text().isEmpty() && label->isVisibleTo(const_cast<QWidget*>(root)))
            texts.append(label->text());
    }
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isHidden() && !button->text().isEmpty() && button->isVisibleTo(const_cast<QWidget*>(root)))
            texts.append(button->text());
    }
    return texts;
}

} // namespace sorvane::test

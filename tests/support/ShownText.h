#pragma once

#include <QString>
#include <QTextDocument>

namespace sorvane::test {

// What a person reads in a tool tip: Qt renders a text that looks like markup as
// rich text, anything else as it stands.
inline QString toolTipAsShown(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

} // namespace sorvane::test

/*
 * Merges what a finished process wrote to its two streams into one text, output before errors.
 */
#include "core/CommandOutput.h"

#include <QStringList>

namespace sorvane {

QString CommandOutput::combined() const
{
    QStringList parts;
    for (const QString& stream : {stdout, stderr}) {
        const QString trimmed = stream.trimmed();
        // Without this check a blank stream would leave a stray newline.
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace sorvane

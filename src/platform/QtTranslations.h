#pragma once

#include <QString>

namespace sorvane::platform {

// Qt's own texts (the file dialogs' labels and buttons, standard buttons, the
// edit menus of text fields) in one language at a time, from the translations
// the system installs for Qt (Debian's qt6-translations-l10n). GUI thread only.
namespace QtTranslations {

// Puts Qt's texts in `localeName` ("zh_CN"), in place of the language put
// before; an empty name gives Qt's own English back. False when the system
// has no translation of Qt for it: Qt's texts are then English.
bool use(const QString& localeName);

// The folder Qt's translations are read from.
QString folder();

} // namespace QtTranslations
} // namespace sorvane::platform

#pragma once

#include <QString>

namespace sorvane {

// The Simplified Chinese texts of the repair screens: the engine writes English,
// and the screens pass its texts through here.
namespace RepairCopy {

// The Chinese text for a known English text when the language is "简体中文";
// every other text, and every other language, comes back unchanged.
QString text(const QString& text, const QString& language);

} // namespace RepairCopy
} // namespace sorvane

#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace sorvane::platform::QtTranslations {

namespace {
// Owned by the application object, so it goes with it.
QPointer<QTranslator> installed;
QString installedLocale;
} // namespace

QString folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool use(const QString& localeName)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return localeName.isEmpty();
    // Every change makes each window retranslate itself: none when nothing changes.
    if (installed && installedLocale == localeName)
        return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installedLocale.clear();
    if (localeName.isEmpty())
        return true;
    auto translator = std::make_unique<QTranslator>(application);
    if (!translator->load(QStringLiteral("qtbase_") + localeName, folder()))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
    installedLocale = localeName;
    return true;
}

} // namespace sorvane::platform::QtTranslations

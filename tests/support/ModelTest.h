#pragma once

#include "model/AppModel.h"
#include "model/AppModelServices.h"
#include "support/IsolatedEnvironment.h"

#include <QSettings>
#include <memory>

namespace sorvane::test {

// Screen tests on the application model: the interface language setting is
// cleared around each test, and a model never ends the test program.
// Header-only: only test programs that link the model include it.
class ModelTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        clearLanguage();
    }
    void TearDown() override
    {
        clearLanguage();
        IsolatedTest::TearDown();
    }
    static std::unique_ptr<AppModel> makeModel(const QString& language = QStringLiteral("English"))
    {
        auto model = std::make_unique<AppModel>();
        AppModelServices services;
        services.terminateApplication = [] {};
        model->setServices(services);
        model->setLanguage(language);
        return model;
    }

private:
    static void clearLanguage()
    {
        QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane")).remove(AppModel::languageSettingsKey);
    }
};

} // namespace sorvane::test

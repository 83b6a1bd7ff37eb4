#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace sorvane::test {

// Points HOME, XDG_*, TMPDIR and SORVANE_SYSTEM_ROOT into a fresh temporary folder
// for the lifetime of the object, and restores the previous values afterwards.
// Nothing a test does can reach the machine's real home, Trash or settings.
class IsolatedEnvironment {
public:
    IsolatedEnvironment();
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

    QString root() const;
    QString home() const;
    QString systemRoot() const;   // $SORVANE_SYSTEM_ROOT: a macOS-shaped tree
    QString tempDir() const;      // $TMPDIR
    QString dataHome() const;     // $XDG_DATA_HOME
    QString configHome() const;   // $XDG_CONFIG_HOME
    QString runtimeDir() const;   // $XDG_RUNTIME_DIR

    // Path inside the root; the parents are created.
    QString makeDir(const QString& relative) const;
    // Writes a file (parents created) and returns its absolute path.
    QString writeFile(const QString& absolutePath, const QByteArray& bytes) const;

    // Makes the folder "<root>/<name>" by its bytes (which need not be UTF-8),
    // points HOME at it and unsets XDG_DATA_HOME and XDG_CONFIG_HOME, so the data,
    // config and Trash folders lie under it too. Returns its path as
    // FileNames::decode reads it; home() and the others keep their first values.
    QString moveHomeTo(const QByteArray& name);
    // The names in root() by their bytes, sorted: two names that Qt reads alike
    // (one with U+FFFD, one with the byte it stands for) stay two.
    QList<QByteArray> rootNames() const;

private:
    void remember(const char* name);
    void setVar(const char* name, const QString& value);

    QTemporaryDir m_dir;
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// Base fixture: every test gets its own isolated environment.
class IsolatedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    IsolatedEnvironment& env() { return *m_env; }

private:
    std::unique_ptr<IsolatedEnvironment> m_env;
};

// Waits for a condition while running the event loop; false when the limit passed.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace sorvane::test

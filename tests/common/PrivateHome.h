#pragma once
// A Qt test's own settings, data and runtime folders: XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR point into a temporary folder that goes
// when the test object goes, so that no test reads or writes the profile of
// the user who runs it. Make it a member of the test object.
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace corvell::test {

class PrivateHome {
public:
    PrivateHome() {
        if (!m_dir.isValid()) return;
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (m_dir.path() + "/runtime").toUtf8());
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

}  // namespace corvell::test

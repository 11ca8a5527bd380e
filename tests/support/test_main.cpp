// The main of every test program: a private HOME and XDG folders, Qt on the offscreen platform, then
// GoogleTest. Tests of windows run under the program's own application object; tests of logic have no
// window toolkit at all.
#ifdef TANDREL_TEST_WINDOWS
#include "application.h"
#else
#include <QCoreApplication>
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

void setTestRoot(const QString& path);

int main(int argc, char** argv)
{
    QTemporaryDir root(QDir::tempPath() + "/tandrel-test-XXXXXX");
    const QByteArray base = root.path().toLocal8Bit();
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        QByteArray dir = base + "/" + QByteArray(var).toLower();
        QDir().mkpath(QString::fromLocal8Bit(dir));
        qputenv(var, dir);
    }
    QFile::setPermissions(QString::fromLocal8Bit(base + "/xdg_runtime_dir"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_DIRS", base + "/etc-xdg");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    setTestRoot(root.path());

#ifdef TANDREL_TEST_WINDOWS
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
    app.setOrganizationName("Quorvel");
    app.setApplicationName("Tandrel");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

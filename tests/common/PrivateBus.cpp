#include "PrivateBus.h"

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace hvtest {

namespace {

// No <standard_session_servicedirs/> and no <servicedir>: a name nobody owns stays unowned.
QByteArray ConfigText(const QString& socketDir) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" + socketDir.toUtf8() + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

}  // namespace

PrivateBus::~PrivateBus() { Stop(); }

QString PrivateBus::ConfigPath() const { return dir_ ? dir_->filePath("session.conf") : QString(); }

bool PrivateBus::Start() {
  Stop();
  // Socket paths are short: the folder lives directly in the temporary folder.
  dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/hvbus-XXXXXX");
  if (!dir_->isValid() || !QDir().mkpath(dir_->filePath("socket"))) {
    error_ = QStringLiteral("no temporary folder for the bus");
    return false;
  }
  QFile conf(ConfigPath());
  if (!conf.open(QIODevice::WriteOnly) || conf.write(ConfigText(dir_->filePath("socket"))) < 0) {
    error_ = QStringLiteral("cannot write %1").arg(ConfigPath());
    return false;
  }
  conf.close();
  QProcess daemon;
  daemon.start("dbus-daemon", {"--config-file=" + ConfigPath(), "--fork", "--print-address=1", "--print-pid=1"});
  if (!daemon.waitForFinished(10000) || daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 0) {
    error_ = QStringLiteral("dbus-daemon could not be started (package \"dbus\"): ") +
             QString::fromLocal8Bit(daemon.readAllStandardError());
    return false;
  }
  const QStringList out = QString::fromLocal8Bit(daemon.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  if (out.size() >= 2) {
    address_ = out.at(0).trimmed();
    pid_ = out.at(1).trimmed().toLongLong();
  }
  if (address_.isEmpty() || pid_ <= 0) {
    error_ = QStringLiteral("dbus-daemon gave no address");
    return false;
  }
  return true;
}

void PrivateBus::Stop() {
  if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGTERM);
  pid_ = 0;
  address_.clear();
  dir_.reset();
}

}  // namespace hvtest

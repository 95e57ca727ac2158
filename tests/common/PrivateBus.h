// A D-Bus daemon of a test's own: its configuration is written here, so it listens in a
// temporary folder, reads no service directories (nothing on the machine can be activated on
// it) and lets every client own and call anything.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace hvtest {

class PrivateBus {
 public:
  PrivateBus() = default;
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Starts the daemon; false with a reason in Error() when it cannot be started.
  bool Start();
  // Ends the daemon (also done by the destructor).
  void Stop();
  QString Address() const { return address_; }
  QString Error() const { return error_; }
  // The configuration file the daemon runs with.
  QString ConfigPath() const;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString address_;
  QString error_;
  qint64 pid_ = 0;
};

}  // namespace hvtest

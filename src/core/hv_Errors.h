// Errors inside the module are exceptions; every operation boundary catches them and logs
// "[" + trace name + "]" + message.
#pragma once

#include <QString>
#include <stdexcept>

class EHvError : public std::runtime_error {
 public:
  explicit EHvError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// The message of any caught exception as text.
inline QString ExceptionMessage(const std::exception& e) {
  if (auto* h = dynamic_cast<const EHvError*>(&e)) return h->Message();
  return QString::fromUtf8(e.what());
}

// The file "InputIME.cfg" of the input-method switch (f_IMEAutoSet), read and written as text.
// Plain file and text logic that needs only Qt Core, so it lives in the core library.
#pragma once

#include <QString>

// The INI file of the switch. Sections, keys and values are written so that they read back
// verbatim and can never start a section or a key of their own: "%", "[", "]", "=", ";", "#",
// control characters (line breaks included), U+FEFF and leading or trailing blanks are written
// as %XX (the hex of their UTF-8 bytes) and decoded on reading. The file is UTF-8; lines that
// are not understood are kept as they are, and every line keeps its own line ending, when the
// file is rewritten.
class TIMEIniFile {
 public:
  // False when the file is missing, unreadable, too large, or has no such key.
  static bool Read(const QString& path, const QString& section, const QString& key, QString* value);
  // Replaces or adds the key, keeping the rest of the file; the file is replaced atomically.
  // False (and the file is untouched) when the key is empty, when the file cannot be read or
  // written, when a text is not valid Unicode, or when the result would be larger than the
  // reader accepts (4 MiB); the last two leave a warning in the log category "hv.ime.file".
  // reason, when given, says which on false.
  static bool Write(const QString& path, const QString& section, const QString& key, const QString& value,
                    QString* reason = nullptr);
  static QString Escape(const QString& text);
  static QString Unescape(const QString& text);
};

// Reader of the host's network configuration file ("AppComs/Net/NetCommunication.ncc" in the
// application directory): the server of a named communication.
//
// The file is outside input: it is read with a size limit, without DTD processing or entity
// expansion, into a flat node table (no recursion, so nesting depth cannot exhaust the stack).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace hv {

// The communication the card-network payment page is served by.
inline constexpr const char* kPayCommunication = "GRSDSFSJSCOMMUNICATION";
// Files beyond this size are refused as malformed.
inline constexpr qint64 kMaxConfigBytes = 1024 * 1024;

struct TServerInfo {
  QString address;   // SERVERIP, trimmed
  QString action;    // SERVERACTION, trimmed
  int port = 0;      // PORT, trimmed; 0 when not a number
  int timeout = 0;   // TIMEOUT; 120 when not a number
};

enum class TConfigLookup {
  Found,                  // info holds the first matching communication's values
  RootMissing,            // the document element is not ROOT
  CommunicationsMissing,  // ROOT has no COMMUNICATIONS child
  NoMatch,                // no communication has a NAME equal to the wanted one (ASCII case ignored)
};

// Looks the communication up in the XML text. info keeps its values for what the matching
// communication does not give (no SERVERS or SERVER). Raises EHvError when the text is not
// well-formed XML, carries a DTD, is too large or too deep, has more than 5,000 elements or an
// element with more than 64 attributes (refused before parsing), or when the matching communication
// has no TIMEOUT.
TConfigLookup FindCommunication(const QByteArray& xml, const QString& name, TServerInfo& info);

// The configuration file's path under an application directory that ends with a separator.
QString NetConfigPath(const QString& appDir);

// Reads the file (one byte past the size limit at most) and looks the communication up in it.
// Nothing, with info as it was, when there is no such file or it is a folder. Raises EHvError when
// the file cannot be opened, and what FindCommunication raises.
std::optional<TConfigLookup> ReadCommunication(const QString& path, const QString& name, TServerInfo& info);

}  // namespace hv

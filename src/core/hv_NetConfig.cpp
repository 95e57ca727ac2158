#include "core/hv_NetConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <vector>

#include "core/hv_Errors.h"
#include "core/hv_TextRules.h"

namespace hv {

namespace {

// Deeper nesting than any configuration needs is refused rather than stored.
constexpr int kMaxDepth = 256;
// The XML reader checks every attribute of an element against the ones before it, so its work
// grows with the square of their number; more elements or attributes than any configuration
// has are refused before the reader sees them.
constexpr int kMaxAttributes = 64;
constexpr int kMaxElements = 5000;

qsizetype SkipPast(const QByteArray& xml, qsizetype from, const char* end) {
  const qsizetype at = xml.indexOf(end, from);
  return at < 0 ? xml.size() : at + qsizetype(qstrlen(end));
}

// One linear pass over the bytes counting start tags and the attributes of each. Comments,
// CDATA sections, processing instructions and declarations are stepped over; inside a tag a
// quote opens a value only after "=", which is the only place a well-formed value can stand.
// A malformed tag may be counted wrongly, but the reader stops at its first error anyway.
void CheckBounds(const QByteArray& xml) {
  const qsizetype n = xml.size();
  int elements = 0;
  for (qsizetype i = xml.indexOf('<'); i >= 0 && i < n; i = xml.indexOf('<', i)) {
    const QByteArrayView at = QByteArrayView(xml).sliced(i);
    if (at.startsWith("<!--")) {
      i = SkipPast(xml, i + 4, "-->");
      continue;
    }
    if (at.startsWith("<![CDATA[")) {
      i = SkipPast(xml, i + 9, "]]>");
      continue;
    }
    if (i + 1 < n && xml.at(i + 1) == '?') {
      i = SkipPast(xml, i + 2, "?>");
      continue;
    }
    if (i + 1 < n && (xml.at(i + 1) == '!' || xml.at(i + 1) == '/')) {
      i = SkipPast(xml, i + 2, ">");
      continue;
    }
    if (++elements > kMaxElements)
      throw EHvError(QStringLiteral("网络配置文件格式错误：节点超过%1个。").arg(kMaxElements));
    int attributes = 0;
    char quote = 0;
    bool afterEquals = false;
    for (++i; i < n; ++i) {
      const char c = xml.at(i);
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '>') {
        ++i;
        break;
      } else if (c == '=') {
        afterEquals = true;
        if (++attributes > kMaxAttributes)
          throw EHvError(QStringLiteral("网络配置文件格式错误：一个节点的属性超过%1个。").arg(kMaxAttributes));
      } else if ((c == '"' || c == '\'') && afterEquals) {
        quote = c;
        afterEquals = false;
      } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
        afterEquals = false;
      }
    }
  }
}

struct TNode {
  QString name;
  QString text;  // the element's own character data, concatenated
  int firstChild = -1;
  int lastChild = -1;
  int nextSibling = -1;
};

// The document as a flat table of elements; index 0 is the document element.
std::vector<TNode> ParseDocument(const QByteArray& xml) {
  if (xml.size() > kMaxConfigBytes)
    throw EHvError(QStringLiteral("网络配置文件超过%1字节，不予读取。").arg(kMaxConfigBytes));
  CheckBounds(xml);
  QXmlStreamReader r(xml);
  r.setNamespaceProcessing(false);  // element names are matched as written, prefix included
  r.setEntityExpansionLimit(0);
  std::vector<TNode> nodes;
  std::vector<int> open;
  while (!r.atEnd()) {
    switch (r.readNext()) {
      case QXmlStreamReader::DTD:
        throw EHvError(QStringLiteral("网络配置文件格式错误：不接受文档类型定义。"));
      case QXmlStreamReader::EntityReference:
        throw EHvError(QStringLiteral("网络配置文件格式错误：不接受实体引用【%1】。").arg(r.name().toString()));
      case QXmlStreamReader::StartElement: {
        if (open.size() >= size_t(kMaxDepth))
          throw EHvError(QStringLiteral("网络配置文件格式错误：节点嵌套超过%1层。").arg(kMaxDepth));
        if (nodes.size() >= size_t(kMaxElements) || r.attributes().size() > kMaxAttributes)
          throw EHvError(QStringLiteral("网络配置文件格式错误：节点或属性过多。"));
        const int index = int(nodes.size());
        nodes.push_back(TNode{r.qualifiedName().toString(), QString()});
        if (!open.empty()) {
          TNode& parent = nodes[size_t(open.back())];
          if (parent.lastChild < 0) parent.firstChild = index;
          else nodes[size_t(parent.lastChild)].nextSibling = index;
          parent.lastChild = index;
        }
        open.push_back(index);
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!open.empty()) open.pop_back();
        break;
      case QXmlStreamReader::Characters:
        if (!open.empty()) nodes[size_t(open.back())].text += r.text();
        break;
      default:
        break;
    }
  }
  if (r.hasError())
    throw EHvError(QStringLiteral("网络配置文件格式错误（第%1行第%2列）：%3")
                       .arg(r.lineNumber())
                       .arg(r.columnNumber())
                       .arg(r.errorString()));
  if (nodes.empty()) throw EHvError(QStringLiteral("网络配置文件格式错误：没有任何节点。"));
  return nodes;
}

int FirstChild(const std::vector<TNode>& nodes, int parent, QLatin1String name) {
  for (int c = nodes[size_t(parent)].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling)
    if (nodes[size_t(c)].name == name) return c;
  return -1;
}

bool AsciiEqualsIgnoringCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

int ToIntOr(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  return ok ? v : fallback;
}

QString ChildText(const std::vector<TNode>& nodes, int parent, QLatin1String name) {
  const int c = FirstChild(nodes, parent, name);
  return c >= 0 ? hv::TrimControl(nodes[size_t(c)].text) : QString();
}

}  // namespace

TConfigLookup FindCommunication(const QByteArray& xml, const QString& name, TServerInfo& info) {
  const std::vector<TNode> nodes = ParseDocument(xml);
  if (nodes[0].name != QLatin1String("ROOT")) return TConfigLookup::RootMissing;
  const int communications = FirstChild(nodes, 0, QLatin1String("COMMUNICATIONS"));
  if (communications < 0) return TConfigLookup::CommunicationsMissing;
  for (int c = nodes[size_t(communications)].firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) {
    const int nameNode = FirstChild(nodes, c, QLatin1String("NAME"));
    if (nameNode < 0 || !AsciiEqualsIgnoringCase(nodes[size_t(nameNode)].text, name)) continue;
    const int servers = FirstChild(nodes, c, QLatin1String("SERVERS"));
    const int server = servers >= 0 ? FirstChild(nodes, servers, QLatin1String("SERVER")) : -1;
    if (server >= 0) {
      info.address = ChildText(nodes, server, QLatin1String("SERVERIP"));
      info.action = ChildText(nodes, server, QLatin1String("SERVERACTION"));
      info.port = ToIntOr(ChildText(nodes, server, QLatin1String("PORT")), 0);
    }
    const int timeout = FirstChild(nodes, c, QLatin1String("TIMEOUT"));
    if (timeout < 0)
      throw EHvError(QStringLiteral("网络配置文件的通讯【%1】缺少【TIMEOUT】节点。").arg(nodes[size_t(nameNode)].text));
    info.timeout = ToIntOr(hv::TrimControl(nodes[size_t(timeout)].text), 120);
    return TConfigLookup::Found;
  }
  return TConfigLookup::NoMatch;
}

QString NetConfigPath(const QString& appDir) {
  QString dir = appDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QDir::separator())) dir += QDir::separator();
  return dir + QStringLiteral("AppComs") + QDir::separator() + QStringLiteral("Net") + QDir::separator() +
         QStringLiteral("NetCommunication.ncc");
}

std::optional<TConfigLookup> ReadCommunication(const QString& path, const QString& name, TServerInfo& info) {
  const QFileInfo fi(path);
  if (!fi.exists() || fi.isDir()) return std::nullopt;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EHvError(QStringLiteral("无法读取网络配置文件【%1】：%2").arg(path, f.errorString()));
  // One byte past the limit is enough to know it is too large.
  const QByteArray data = f.read(kMaxConfigBytes + 1);
  return FindCommunication(data, name, info);
}

}  // namespace hv

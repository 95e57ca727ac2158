// The host's printed documents: the tax payment certificate and the bank-counter voucher, laid
// out for A4 and painted on any paint device (PDF file, printer, preview image).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace hostsim::detail {

// An amount in Chinese capital numerals as banks and tax offices write it, for example
// 123450 fen -> "壹仟贰佰叁拾肆元伍角整".
QString CapitalAmount(qint64 fen);
// "1234.50" -> 123450; false for text that is not an amount with at most two decimals.
bool ParseFen(const QString& text, qint64& fen);

struct CertificateRecord {
  QString ticket;        // original electronic ticket number
  QString taxKind = QStringLiteral("个人所得税");
  QString item = QStringLiteral("经营所得");
  QString periodFrom, periodTo;
  QString treasuryDate;  // date the tax entered the treasury
  qint64 fen = 0;        // paid in all
  qint64 lateFee = 0;    // of which late fee, listed on a line of its own
};

struct TaxCertificate {
  QString number;     // certificate number; derived from the records when empty
  QString taxOffice;  // issuing tax office; a default office when empty
  QString issueDate;  // yyyy-MM-dd; today when empty
  QString name, idNo;
  std::vector<CertificateRecord> records;
  QString remark;
};

struct VoucherEntry {
  QString ticket, name, idNo, periodFrom, periodTo, deadline;
  QString taxKind = QStringLiteral("个人所得税");
  QString item = QStringLiteral("经营所得");
  qint64 fen = 0;      // to pay in all
  qint64 lateFee = 0;  // of which late fee
};

struct BankVoucher {
  QString note;       // instruction printed under the title
  QString bank;       // where to pay; any bank counter when empty
  QString issueDate;  // yyyy-MM-dd; today when empty
  std::vector<VoucherEntry> entries;
};

// The number and verification code printed on a certificate (derived from its content when the
// certificate carries none).
QString CertificateNumber(const TaxCertificate& c);
QString CertificateVerificationCode(const TaxCertificate& c);
// The verification code printed on one voucher of a bank voucher issued on that date, derived
// from everything the voucher says, and the text of its QR code.
QString VoucherVerificationCode(const VoucherEntry& e, const QString& issueDate);
QString VoucherQrText(const VoucherEntry& e, const QString& issueDate);

// A document ready to paint: its pages, each in 96-dpi units on an A4 sheet (794 x 1123).
class PagedDocument {
 public:
  virtual ~PagedDocument() = default;
  virtual int PageCount() const = 0;
  virtual void PaintPage(QPainter& p, int page) const = 0;
};

std::unique_ptr<PagedDocument> LayoutCertificate(const TaxCertificate& c);
std::unique_ptr<PagedDocument> LayoutVoucher(const BankVoucher& v);
// A plain document: a title and one line per text.
std::unique_ptr<PagedDocument> LayoutPlainDocument(const QString& title, const QStringList& lines);
// The layout for what the server hands over as a title and lines: a certificate or a voucher
// when the lines are one, else a plain document.
std::unique_ptr<PagedDocument> LayoutFromLines(const QString& title, const QStringList& lines);

// Every page in order on a PDF writer or printer; false when the device fails.
bool PaintPages(const PagedDocument& doc, QPagedPaintDevice& dev);
QImage RenderPage(const PagedDocument& doc, int page, int width);
// Writes the document as an A4 PDF file (hs_Files.cpp); empty on success, else the reason.
QString WriteDocumentPdf(const QString& path, const QString& title, const PagedDocument& doc);

// The font families the documents are written with (loaded on first use; GUI thread).
QString DocumentSansFamily();
QString DocumentSerifFamily();

// A result report shown by the file viewer: a text file (.txt) whose lines "文件：<absolute path>"
// name the files an operation wrote and an optional line "文件夹：<absolute path>" their folder;
// the other lines are its summary. Empty when the file is no such report.
struct ResultReport {
  QString summary;
  QStringList files;
  QString folder;  // the folder line, else the first file's folder
};
ResultReport ReadResultReport(const QString& path);

}  // namespace hostsim::detail

// The agreement view's editor hook and its drop-down drawing keep a failure inside and record it
// under their own tags. The editor hook can only fail for want of memory, so this program can make
// the next allocation of the test's thread fail.
#include <QPainter>
#include <QSignalBlocker>
#include <QtTest>
#include <cstdlib>
#include <new>

#include "controls/hv_ControlKit.h"
#include "core/hv_Errors.h"
#include "grid/f_VstEditor.h"
#include "tests/views/TaxDueViewTest.h"
#include "views/f_FrmSFXYJSView.h"

namespace {
// Set just before the call under test; the next allocation of this thread fails and clears it.
thread_local bool t_failNextAllocation = false;

void* Allocate(std::size_t size) {
  if (t_failNextAllocation) {
    t_failNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every plain form of the global allocation functions, so that each allocation and its release
// meet in the same pair (malloc and free).
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
// An entry text that cannot be read: its conversion to text fails.
struct TUnreadableText {
  int code = 0;
};
}  // namespace
Q_DECLARE_METATYPE(TUnreadableText)

using namespace viewtest;

class TestViewsGuards : public TaxDueViewTest {
  Q_OBJECT
  TfrmSFXYJSView* Sfxy() const { return static_cast<TfrmSFXYJSView*>(view); }

 private slots:
  void initTestCase() {
    hv::EnsureFonts();
    const auto unreadable = [](const TUnreadableText&) -> QString { throw EHvError(QStringLiteral("协议名称无法读取")); };
    const bool registered = QMetaType::registerConverter<TUnreadableText, QString>(unreadable);
    QVERIFY(registered);
  }
  void init() { SetUpHost(); }
  void cleanup() { TearDownHost(); }

  void editorHookFailureIsRecorded() {
    Open(SFXY);
    sim->ClearDebugRecords();
    hvvl::IVTEditLinkPtr editor;
    t_failNextAllocation = true;
    Sfxy()->VSTCreateEditorEvent(nullptr, 12, editor);
    QVERIFY(!t_failNextAllocation);
    QVERIFY(!editor);  // no editor: the cell is not edited
    QCOMPARE(ErrorLogs(*sim), QStringList{QStringLiteral("[TfrmSFXYJSView.VSTCreateEditorEvent]std::bad_alloc")});
    // With memory again the agreement column gets its drop-down editor, and only that column.
    Sfxy()->VSTCreateEditorEvent(nullptr, 12, editor);
    QVERIFY(std::dynamic_pointer_cast<TPropertyEditLink>(editor));
    QCOMPARE(std::dynamic_pointer_cast<TPropertyEditLink>(editor)->EditKind, ekCombo);
    Sfxy()->VSTCreateEditorEvent(nullptr, 3, editor);
    QVERIFY(!editor);
  }

  void drawItemFailureIsRecorded() {
    Open(SFXY);
    TVSTComboEditor combo;
    combo.addItem(QStringLiteral("中国工商银行-6222000011112222"));
    combo.addItem(QStringLiteral("招商银行-6225880011112222"));
    {
      // Quietly, as a host object would hand it over: nothing reads the entry before it is drawn.
      const QSignalBlocker quiet(combo.model());
      combo.setItemData(1, QVariant::fromValue(TUnreadableText{1}), Qt::DisplayRole);
    }
    QImage canvas(240, 22, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    sim->ClearDebugRecords();
    Sfxy()->OnComboboxDrawItem(&combo, p, 1, QRect(0, 0, 240, 22), false);
    QCOMPARE(ErrorLogs(*sim), QStringList{QStringLiteral("[TfrmSFXYJSView.OnComboboxDrawItem]协议名称无法读取")});
    QVERIFY(Sfxy()->lblHint->isHidden());  // nothing was drawn, so the hint shows nothing
    // A readable entry is drawn and shown in full in the hint.
    Sfxy()->OnComboboxDrawItem(&combo, p, 0, QRect(0, 0, 240, 22), false);
    QCOMPARE(ErrorLogs(*sim).size(), 1);
    QCOMPARE(Sfxy()->lblHint->text(), QStringLiteral("中国工商银行-6222000011112222"));
    QVERIFY(!Sfxy()->lblHint->isHidden());
  }
};

QTEST_MAIN(TestViewsGuards)
#include "tst_views_guards.moc"

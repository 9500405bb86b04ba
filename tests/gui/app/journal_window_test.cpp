// The journal window: the passes the filters let through, the summary and the chart follow the
// filters, and the CSV export writes exactly the passes shown.
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "app_test_support.h"
#include "core/production/journal.h"
#include "core/production/journal_report.h"
#include "core/production/journal_settings.h"
#include "gui/app/journal_window.h"

namespace kvx::gui::test {
namespace {

class JournalWindowTest : public MainWindowTest {
 public:
  // A journal beside Default.cfg with passes on two ports: COM1 ok, ok, chip failed; COM2 ok,
  // in lot L-5.
  void FillJournal(const char* name = kJournalFileName) {
    Journal journal;
    std::string error;
    const std::string path = QDir(dir_.path()).filePath(name).toStdString();
    ASSERT_TRUE(journal.Open(path, error)) << error;
    const struct {
      const char* port;
      const char* serial;
      PassOutcome outcome;
    } passes[] = {{"COM1", "0001", PassOutcome::Ok}, {"COM1", "0002", PassOutcome::Ok},
                  {"COM1", "0003", PassOutcome::ChipFailed}, {"COM2", "0004", PassOutcome::Ok}};
    for (const auto& p : passes) {
      PassRecord row;
      row.port = p.port;
      row.device = "KVX-03";
      row.series = "KVX-03 @0020 x2 sequential+1 msb";
      row.serial = p.serial;
      journal.SetLotAndOperator(row.port == "COM2" ? "L-5" : "", "Ann");
      ASSERT_EQ(journal.Reserve(row, error), Journal::ReserveResult::Reserved) << error;
      row.outcome = p.outcome;
      row.counted = p.outcome == PassOutcome::Ok;
      row.redLine = p.outcome == PassOutcome::Ok ? "" : "Program Memory Error!!";
      ASSERT_TRUE(journal.Finish(row, error)) << error;
    }
  }
  // The journal window as View > Production Journal opens it, once it has read the journal.
  JournalWindow* OpenWindow() {
    form().findChild<QAction*>("JournalAction")->trigger();
    auto* window = form().findChild<JournalWindow*>("JournalForm");
    if (window != nullptr && !QTest::qWaitFor([&] { return !window->Loading(); }, 10000))
      return nullptr;
    return window;
  }
};

TEST_F(JournalWindowTest, FiltersNarrowTheTableTheSummaryAndTheChart) {
  FillJournal();
  Start();
  JournalWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableView*>("PassTable");
  auto* summary = window->findChild<QTableWidget*>("SummaryTable");
  auto* chart = window->findChild<QChartView*>("ChipsPerHourChart");
  EXPECT_EQ(table->model()->rowCount(), 4);
  EXPECT_EQ(window->findChild<QLabel*>("JournalStatus")->text(), "4 of 4 passes");
  ASSERT_EQ(summary->rowCount(), 3);  // one series, two ports
  EXPECT_EQ(summary->item(0, 1)->text(), "KVX-03 @0020 x2 sequential+1 msb");
  EXPECT_EQ(summary->item(0, 3)->text(), "3");      // ok
  EXPECT_EQ(summary->item(0, 4)->text(), "1");      // failed
  EXPECT_EQ(summary->item(0, 6)->text(), "75.0 %");  // yield
  EXPECT_EQ(summary->item(1, 1)->text(), "COM1");
  EXPECT_EQ(summary->item(2, 1)->text(), "COM2");
  ASSERT_EQ(chart->chart()->series().size(), 1);

  window->findChild<QComboBox*>("PortFilter")->setCurrentText("COM1");
  EXPECT_EQ(table->model()->rowCount(), 3);
  window->findChild<QComboBox*>("OutcomeFilter")->setCurrentText("chip failed");
  ASSERT_EQ(table->model()->rowCount(), 1);
  EXPECT_EQ(table->model()->index(0, 4).data().toString(), "0003");
  EXPECT_EQ(table->model()->index(0, 10).data().toString(), "Program Memory Error!!");
  EXPECT_EQ(summary->rowCount(), 2);
  window->findChild<QComboBox*>("OutcomeFilter")->setCurrentText("All");
  window->findChild<QComboBox*>("PortFilter")->setCurrentText("All");
  window->findChild<QComboBox*>("LotFilter")->setCurrentText("L-5");
  ASSERT_EQ(table->model()->rowCount(), 1);
  EXPECT_EQ(table->model()->index(0, 8).data().toString() + " " +
                table->model()->index(0, 9).data().toString(), "L-5 Ann");
  window->findChild<QComboBox*>("LotFilter")->setCurrentText("All");
  window->findChild<QComboBox*>("PortFilter")->setCurrentText("COM1");
  window->findChild<QLineEdit*>("FromDate")->setText("2999-01-01");
  EXPECT_EQ(table->model()->rowCount(), 0);
  EXPECT_EQ(summary->rowCount(), 0);
  window->findChild<QLineEdit*>("FromDate")->clear();

  // The export holds the passes shown, as kvxw journal --csv writes them.
  const QString csv = QDir(dir_.path()).filePath("shown.csv");
  ASSERT_TRUE(window->ExportCsv(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_EQ(text.count("\r\n"), 4);  // the header and COM1's three passes
  EXPECT_FALSE(text.contains("COM2"));
  EXPECT_TRUE(prompter_.messages.isEmpty());
  EXPECT_FALSE(window->ExportCsv(QDir(dir_.path()).filePath("no/such/folder/x.csv")));
  ASSERT_EQ(prompter_.messages.size(), 1);
  EXPECT_TRUE(prompter_.messages.last().endsWith("file can't be written!"));
}

TEST_F(JournalWindowTest, AJournalThatIsNotThereSaysSoAndShowsNothing) {
  Start();
  JournalWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ShownPasses(), 0);
  EXPECT_FALSE(window->findChild<QLabel*>("JournalStatus")->text().contains("passes"));
  EXPECT_FALSE(window->findChild<QLabel*>("JournalStatus")->text().isEmpty());
}

// What a floor manager reads: the newest pass on top, columns sorted by what they hold, a date
// that is no date said as such, stopped passes apart from the failures, and the passes narrowed
// and summarised by station, device and program.
TEST_F(JournalWindowTest, AFloorManagersView) {
  FillJournal();
  {
    Journal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(QDir(dir_.path()).filePath(kJournalFileName).toStdString(), error));
    const struct {
      const char* serial;
      PassOutcome outcome;
      const char* device;
      const char* program;
    } more[] = {{"0005", PassOutcome::Stopped, "KVX-03", "/jobs/a/pump.hex"},
                {"0006", PassOutcome::Ok, "KVX-01", "/jobs/b/valve.hex"}};
    for (const auto& m : more) {
      PassRecord row;
      row.port = "COM2";
      row.device = m.device;
      row.programPath = m.program;
      row.series = "KVX-03 @0020 x2 sequential+1 msb";
      row.serial = m.serial;
      ASSERT_EQ(journal.Reserve(row, error), Journal::ReserveResult::Reserved) << error;
      row.outcome = m.outcome;
      row.counted = m.outcome == PassOutcome::Ok;
      ASSERT_TRUE(journal.Finish(row, error)) << error;
    }
  }
  Start();
  JournalWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableView*>("PassTable");
  auto* summary = window->findChild<QTableWidget*>("SummaryTable");
  auto* status = window->findChild<QLabel*>("JournalStatus");
  ASSERT_EQ(table->model()->rowCount(), 6) << status->text().toStdString();
  EXPECT_EQ(table->model()->index(0, 4).data().toString(), "0006") << "newest first";
  EXPECT_FALSE(table->model()->index(0, 0).data().toString().endsWith('Z')) << "local time";
  EXPECT_GE(table->verticalHeader()->defaultSectionSize(), table->fontMetrics().height() * 3 / 2);
  table->sortByColumn(4, Qt::AscendingOrder);
  EXPECT_EQ(table->model()->index(0, 4).data().toString(), "0001");

  // The series: 4 ok, 1 failed, 1 stopped: the stop is no failure and leaves the yield at 80 %.
  ASSERT_GE(summary->rowCount(), 1);
  EXPECT_EQ(summary->item(0, 4)->text(), "1");
  EXPECT_EQ(summary->item(0, 6)->text(), "80.0 %");
  EXPECT_EQ(summary->item(0, 8)->text(), "1");
  const QHeaderView* columns = summary->horizontalHeader();
  EXPECT_GE(columns->sectionSize(7), columns->fontMetrics().horizontalAdvance("Median s"));

  const struct {
    const char* filter;
    const char* value;
    int rows;
  } narrowed[] = {{"DeviceFilter", "KVX-01", 1}, {"ProgramFilter", "pump.hex", 1},
                  {"StationFilter", "All", 6}};
  for (const auto& n : narrowed) {
    SCOPED_TRACE(n.filter);
    auto* box = window->findChild<QComboBox*>(n.filter);
    ASSERT_NE(box, nullptr);
    ASSERT_GE(box->findText(n.value), 0);
    box->setCurrentText(n.value);
    EXPECT_EQ(table->model()->rowCount(), n.rows);
    box->setCurrentIndex(0);
  }
  window->findChild<QComboBox*>("SummaryBy")->setCurrentText("Device");
  ASSERT_EQ(summary->rowCount(), 2);
  EXPECT_EQ(summary->item(0, 0)->text(), "Device");

  window->findChild<QLineEdit*>("FromDate")->setText("yesterday");
  EXPECT_EQ(table->model()->rowCount(), 6);
  EXPECT_TRUE(status->text().contains("'yesterday' is not a date")) << status->text().toStdString();
  window->findChild<QLineEdit*>("FromDate")->setText("2999-01-01 08:00");
  EXPECT_EQ(table->model()->rowCount(), 0);
  EXPECT_EQ(status->text(), "0 of 6 passes");
}

// The window reads the journal KvxWriter.ini names (a floor's shared one, or here another file),
// as the production commands write it, not the file beside Default.cfg.
TEST_F(JournalWindowTest, ItReadsTheJournalKvxWriterIniNames) {
  FillJournal("floor.db");
  QFile ini(QDir(dir_.path()).filePath(kSettingsFileName));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("journal=floor.db\n");
  ini.close();
  Start();
  JournalWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ShownPasses(), 4);
  EXPECT_EQ(window->findChild<QLabel*>("JournalStatus")->text(), "4 of 4 passes");
}

// A journal= line that looks like a server's but is none, or holds a password, is named in the
// window without its password, and no file is made of it beside Default.cfg.
TEST_F(JournalWindowTest, AServerNameThatDoesNotParseIsShownWithoutItsPassword) {
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"journal=postgresql://u:Secret@127.0.0.1:1/x?foo=bar\n", "invalid URI query parameter"},
      {"journal=postgresql:kvxp\n", "is no server address"},
  };
  for (const auto& c : cases) {
    QFile ini(QDir(dir_.path()).filePath(kSettingsFileName));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(c.line);
    ini.close();
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    JournalWindow window(DesktopJournalName(dir_.path().toStdString()), prompter_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Loading(); }, 10000));
    const QString status = window.findChild<QLabel*>("JournalStatus")->text();
    EXPECT_TRUE(status.contains(c.shown)) << status.toStdString();
    EXPECT_FALSE(status.contains("Secret")) << status.toStdString();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), before);
  }
}

}  // namespace
}  // namespace kvx::gui::test

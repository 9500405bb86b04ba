// Several stations, one journal: kvxw auto on two "stations" (KVXW_STATION) against one
// PostgreSQL server, a station killed and resumed, the server lost in the middle of a run, and a
// station's file journal copied into the shared one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_support.h"
#include "pg_test_proxy.h"
#include "pg_test_server.h"

namespace kvx::cli::test {
namespace {

using std::chrono::seconds;
using kvx::PgDb;
using Row = std::map<std::string, std::string>;

class PgJournalCli : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string server, error;
    KVX_NEED_TEST_PG(server);
    ASSERT_TRUE(db_.Create(server, error)) << error;
    Write("p01.bin", WordBytes(SampleProgramWords(true)));
  }

  // kvxw auto on KVX-01 with four-byte serial numbers from 00001000 into `journal`, and `more`.
  std::vector<std::string> AutoArgs(const std::string& journal, const std::string& more) const {
    std::vector<std::string> args = {"auto", "--device", "KVX-01", "--file", Path("p01.bin"),
                                     "--option", "155D", "--serial-start", "0100",
                                     "--serial-bytes", "4", "--serial-value", "00001000",
                                     "--journal", journal};
    for (const auto& a : SplitArgs(more)) args.push_back(a);
    return args;
  }

  // The journal's passes, one map of column to value per row (no field holds a comma here).
  std::vector<Row> Passes(const std::string& journal) {
    const KvxwRun run = RunKvxw({"journal", "--csv", "--journal", journal});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Row> rows;
    std::vector<std::string> header;
    for (std::string line : Lines(run.out)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields(1);
      for (char c : line) {
        if (c == ',')
          fields.emplace_back();
        else
          fields.back().push_back(c);
      }
      if (header.empty()) {
        header = fields;
        continue;
      }
      Row row;
      for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
      rows.push_back(row);
    }
    return rows;
  }

  kvx::test::TestDatabase db_;
};

// No number went into two chips: every row that keeps its number holds a number of its own.
void ExpectNoNumberTwice(const std::vector<Row>& rows) {
  std::set<std::string> used;
  for (const Row& r : rows) {
    const bool free = r.at("counted") == "0" &&
                      (r.at("outcome") == "chip failed" || r.at("outcome") == "link failed");
    if (!free) {
      EXPECT_TRUE(used.insert(r.at("serial")).second) << r.at("serial") << " twice";
    }
  }
}

// The serial number on a chip of `kvxw sim --chip-log`'s line: program words 0100-0103, RTIW
// words (0x31nn) that carry one byte each, most significant first; empty unless all four were
// written.
std::string SerialOnChip(const std::string& line) {
  const std::size_t at = line.find(" program=");
  if (at == std::string::npos) return {};
  const std::string words = line.substr(at + 9 + 0x100 * 4, 4 * 4);
  std::string serial;
  for (std::size_t i = 0; i + 4 <= words.size(); i += 4)
    if ((std::stoi(words.substr(i, 4), nullptr, 16) & 0x3F00) == 0x3100) serial += words.substr(i + 2, 2);
  return serial.size() == 8 ? serial : "";
}

// Three stations (processes), each with two Writers behind its own `kvxw sim`, draw from one
// series at once; the second is killed in the middle of a chip and resumed: 60 chips, 60
// numbers, none twice, in the journal and on the simulated chips alike.
TEST_F(PgJournalCli, ThreeStationsOfTwoWritersOneKilledAndResumedStampSixtyDistinctNumbers) {
  const std::string uri = db_.Uri();
  std::vector<std::unique_ptr<SimServer>> sims;
  std::vector<std::pair<std::string, std::string>> chipLogs;  // station, its Writers' chip log
  auto sim = [&](const std::string& name, bool slow) {
    const std::string a = Path(name + "-a"), b = Path(name + "-b");
    std::vector<std::string> options = {"--link", b, "--device", "KVX-01", "--fresh-chip-each-pass",
                                        "--chip-log", Path(name + ".chips")};
    chipLogs.emplace_back(name.substr(0, 6), Path(name + ".chips"));
    if (slow) options.insert(options.end(), {"--fault", "baud-delay"});
    sims.push_back(std::make_unique<SimServer>(a, options));
    EXPECT_TRUE(sims.back()->Ready()) << sims.back()->Output();
    return std::vector<std::string>{"KVXW_STATION=" + name.substr(0, 6), "KVXW_COM1=" + a,
                                    "KVXW_COM2=" + b};
  };
  auto station = [&](const std::vector<std::string>& env, const std::string& more) {
    // --resume: a station that comes later finds the first number taken.
    return std::make_unique<KvxwProcess>(AutoArgs(uri, "--port Com1 --port Com2 --resume " + more),
                                         RunOptions{.env = env});
  };
  auto first = station(sim("line-1", false), "--count 10");
  auto killed = station(sim("line-2", true), "--count 10");
  auto third = station(sim("line-3", false), "--count 10");
  ASSERT_TRUE(killed->WaitForOutput("Pass Count: 2\n", seconds(60))) << killed->SoFar().out;
  killed->Signal(SIGKILL);
  killed->Stop(0, seconds(10));
  for (auto* run : {first.get(), third.get()}) {
    const KvxwRun ended = run->Stop(0, seconds(120));
    EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
  }

  // line-2 resumes with what its 20 chips still need, on fresh Writers.
  long done = 0;
  for (const Row& r : Passes(uri)) done += r.at("host") == "line-2" && r.at("outcome") == "ok";
  const long need = 20 - done;
  const auto env = sim("line-2-again", false);
  if (need / 2 > 0) {
    const KvxwRun resumed = RunKvxw(
        AutoArgs(uri, "--port Com1 --port Com2 --resume --count " + std::to_string(need / 2)),
        {.env = env});
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  }
  if (need % 2 == 1) {
    const KvxwRun resumed = RunKvxw(AutoArgs(uri, "--port Com1 --resume --count 1"), {.env = env});
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  }

  const auto rows = Passes(uri);
  std::set<std::string> numbers;
  std::map<std::string, int> perStation;
  for (const Row& r : rows) {
    if (r.at("outcome") != "ok") continue;
    numbers.insert(r.at("serial"));
    ++perStation[r.at("host")];
    EXPECT_EQ(r.at("program_sha256").size(), 64u);
  }
  EXPECT_EQ(numbers.size(), 60u);
  EXPECT_EQ(perStation, (std::map<std::string, int>{{"line-1", 20}, {"line-2", 20}, {"line-3", 20}}));
  ExpectNoNumberTwice(rows);

  // What really reached the chips: every chip a station's Writers hold carries a number of its
  // own, and every chip of a station that was not killed carries one the journal has as ok.
  std::map<std::string, const Row*> rowOf;
  for (const Row& r : rows)
    if (r.at("outcome") != "chip failed" && r.at("outcome") != "link failed") rowOf[r.at("serial")] = &r;
  for (auto& s : sims) s->Stop();  // each hands its last chip to its log
  std::set<std::string> onChips, okOnChips;
  for (const auto& [stationName, log] : chipLogs) {
    for (const std::string& line : Lines(ReadFile(log))) {
      const std::string serial = SerialOnChip(line);
      SCOPED_TRACE(stationName + ": " + line.substr(0, line.find(" program=")));
      if (serial.empty()) {
        // Only the killed run may have left a chip before (or in the middle of) its number.
        EXPECT_EQ(stationName, "line-2");
        continue;
      }
      EXPECT_TRUE(onChips.insert(serial).second) << serial << " on two chips";
      ASSERT_TRUE(rowOf.count(serial)) << serial << " is on a chip but not in the journal";
      const Row& row = *rowOf[serial];
      EXPECT_EQ(row.at("host"), stationName) << serial;
      if (row.at("outcome") == "ok") {
        okOnChips.insert(serial);
      } else {
        // A chip the killed run left behind: its number is used, never given to another chip.
        EXPECT_EQ(stationName, "line-2") << serial << " " << row.at("outcome");
        EXPECT_TRUE(row.at("outcome") == "unknown" || row.at("outcome") == "pending") << serial;
      }
    }
  }
  EXPECT_EQ(okOnChips, numbers) << "the ok rows' numbers and the numbers on the chips differ";
  // The summary tells one station's COM1 from another's.
  const KvxwRun summary = RunKvxw({"journal", "--summary", "--journal", uri});
  EXPECT_NE(summary.out.find("STATION PORT"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("line-3 COM2"), std::string::npos) << summary.out;
}

// A station killed in the middle of a chip: its row stays pending while its lease may still be
// renewed, becomes unknown once the lease ran out, and the resumed run steps past its number.
TEST_F(PgJournalCli, AStationKilledMidPassLeavesItsNumberUsedAndIsResumedAfterItsLease) {
  const std::string uri = db_.Uri();
  {
    const std::string link = Path("writer");
    SimServer server(link, {"--device", "KVX-01", "--fresh-chip-each-pass", "--fault", "baud-delay"});
    ASSERT_TRUE(server.Ready()) << server.Output();
    KvxwProcess run(AutoArgs(uri, "--port Com1 --count 3"),
                    {.env = {"KVXW_STATION=line-1", "KVXW_JOURNAL_LEASE_MS=1000",
                             "KVXW_COM1=" + link}});
    ASSERT_TRUE(run.WaitForOutput("Label1: Blank Check ..... OK.\n", seconds(30))) << run.SoFar().out;
    run.Signal(SIGKILL);
    run.Stop(0, seconds(10));
  }
  auto rows = Passes(uri);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("serial"), "00001000");

  // Wait (bounded) for the dead run's lease to run out by the server's clock.
  PgDb db;
  ASSERT_TRUE(db.Open(uri)) << db.Error();
  bool ranOut = false;
  for (int i = 0; i < 1000 && !ranOut; ++i) {
    ranOut = db.Exec("SELECT count(*) FROM runs WHERE lease_until >= now()").Text(0, 0) == "0";
    if (!ranOut) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ranOut);

  const KvxwRun resumed = RunKvxw(AutoArgs(uri, "--port sim --count 2 --resume"),
                                  {.env = {"KVXW_STATION=line-1"}});
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_NE(resumed.out.find("Resume: serial number 00001001"), std::string::npos) << resumed.out;
  rows = Passes(uri);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("outcome"), "unknown");
  ExpectNoNumberTwice(rows);
}

// The server goes down between chips: the run stops, names the server, exits with a failure, and
// every chip it began has its row.
TEST_F(PgJournalCli, AServerLostMidRunStopsTheRunAndNoChipIsWithoutARow) {
  std::string error;
  kvx::test::OwnServer server;
  ASSERT_TRUE(server.Start(error)) << error;
  const std::string link = Path("writer");
  SimServer sim(link, {"--device", "KVX-01", "--fresh-chip-each-pass", "--fault", "baud-delay"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  KvxwProcess run(AutoArgs(server.Uri(), "--port Com1 --count 6"),
                  {.env = {"KVXW_COM1=" + link, "KVXW_JOURNAL_RECONNECT_MS=2000"}});
  ASSERT_TRUE(run.WaitForOutput("Pass Count: 1\n", seconds(60))) << run.SoFar().out;
  server.Crash();
  const KvxwRun ended = run.Stop(0, seconds(120));
  EXPECT_NE(ended.status, 0) << ended.out << ended.err;
  EXPECT_NE(ended.err.find("the shared journal postgresql://"), std::string::npos) << ended.err;

  server.Restart();
  const auto rows = Passes(server.Uri());
  std::size_t begun = 0;
  for (const std::string& line : Lines(ended.out)) begun += line == "Label1: Blank Check ..... OK.";
  EXPECT_GE(begun, 1u) << ended.out;
  EXPECT_GE(rows.size(), begun) << "a chip was programmed without its row";
  ExpectNoNumberTwice(rows);
}

// The network to the server stalls in the middle of a run, the connections left open: the run
// ends within its --journal-timeout, naming the server, with a failure; with a long time-out,
// SIGTERM ends it as it ends a run waiting for its Writer.
TEST_F(PgJournalCli, AStalledServerEndsTheRunWithinItsTimeOutAndSigtermEndsItAtOnce) {
  struct Case {
    const char* timeout;
    int signal;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"1", 0, 1, "no answer from the server within 1 s"},
      {"600", SIGTERM, 128 + SIGTERM, "stopped while waiting for the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    kvx::test::StallingProxy proxy(kvx::test::ServerSocketOf(db_.Uri()));
    ASSERT_TRUE(proxy.Listening());
    const std::string link = Path(std::string("writer-") + c.timeout);
    SimServer sim(link, {"--device", "KVX-01", "--fresh-chip-each-pass", "--fault", "baud-delay"});
    ASSERT_TRUE(sim.Ready()) << sim.Output();
    KvxwProcess run(AutoArgs(kvx::test::UriThroughPort(db_.Uri(), proxy.Port()),
                             std::string("--port Com1 --count 6 --resume --journal-timeout ") +
                                 c.timeout),
                    {.env = {"KVXW_COM1=" + link}});
    ASSERT_TRUE(run.WaitForOutput("Pass Count: 1\n", seconds(60))) << run.SoFar().err;
    proxy.Stall();
    ASSERT_TRUE(proxy.WaitForHeldRequest(seconds(60))) << "the station never asked the server";
    const KvxwRun ended = run.Stop(c.signal, seconds(30));
    EXPECT_FALSE(ended.timedOut) << ended.err;
    EXPECT_EQ(ended.status, c.status) << ended.err;
    EXPECT_NE(ended.err.find("the shared journal postgresql://kvxtest@127.0.0.1:"),
              std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find(c.says), std::string::npos) << ended.err;
  }
}

// The same run after the shared journal was emptied: the station's own witness stops it, naming
// the last number it stamped, and --accept-journal-loss goes on on purpose.
TEST_F(PgJournalCli, TheSameRunAfterTheJournalWasEmptiedIsRefused) {
  const std::string uri = db_.Uri();
  const RunOptions station{.env = {"XDG_STATE_HOME=" + Path("state")}};
  KvxwRun run = RunKvxw(AutoArgs(uri, "--port sim --count 2"), station);
  ASSERT_EQ(run.status, 0) << run.err;
  PgDb admin;
  ASSERT_TRUE(admin.Open(uri) && admin.Run("TRUNCATE passes, runs")) << admin.Error();
  run = RunKvxw(AutoArgs(uri, "--port sim --count 2"), station);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("knows less than this station's witness"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("serial number 00001001"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Blank Check"), std::string::npos) << run.out;
  EXPECT_TRUE(Passes(uri).empty());
  // On purpose, after the numbers the witness named.
  std::vector<std::string> args = AutoArgs(uri, "--port sim --count 1 --accept-journal-loss");
  *(std::find(args.begin(), args.end(), "--serial-value") + 1) = "00001002";
  run = RunKvxw(args, station);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto rows = Passes(uri);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("serial"), "00001002");
}

TEST_F(PgJournalCli, AStationsFileJournalIsCopiedInOnce) {
  ASSERT_EQ(RunKvxw(AutoArgs("kvx-journal.db", "--port sim --count 3")).status, 0);
  const std::string uri = db_.Uri();
  KvxwRun copy = RunKvxw({"journal", "--copy-to", uri});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_NE(copy.out.find("3 passes copied into postgresql://"), std::string::npos) << copy.out;
  copy = RunKvxw({"journal", "--copy-to", uri});
  EXPECT_NE(copy.out.find("0 passes copied into postgresql://"), std::string::npos) << copy.out;
  EXPECT_NE(copy.out.find("(3 were there already)"), std::string::npos) << copy.out;
  ASSERT_EQ(Passes(uri).size(), 3u);

  // The copied numbers are used for the whole floor now.
  const KvxwRun next = RunKvxw(AutoArgs(uri, "--port sim --count 1"));
  EXPECT_NE(next.status, 0);
  EXPECT_NE(next.err.find("the next free one is 00001003"), std::string::npos) << next.err;
}

// libpq's key=value form names the same shared journal as the URI: its numbers are the floor's,
// and no file is made of it.
TEST_F(PgJournalCli, AKeyValueNameReachesTheSharedJournal) {
  const std::string uri = db_.Uri();
  ASSERT_EQ(RunKvxw(AutoArgs(uri, "--port sim --count 2")).status, 0);
  const std::size_t query = uri.find('?'), slash = uri.rfind('/', query);
  const std::string database = uri.substr(slash + 1, query - slash - 1);
  const char* host = std::getenv("KVX_TEST_PG_HOST");
  ASSERT_NE(host, nullptr);
  const std::string keyValue = "dbname=" + database + " host=" + host + " user=kvxtest";
  const KvxwRun run = RunKvxw(AutoArgs(keyValue, "--port sim --count 1"));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("serial number 00001000 went out"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the next free one is 00001002"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(Path(keyValue)));
}

// The README's grants for a station's role, for the station role `role` on the database `db`.
std::string StationGrants(const std::string& role, const std::string& db) {
  const std::string readme = ReadFile(std::filesystem::path(KVX_SOURCE_DIR) / "README.md");
  const std::size_t section = readme.find("**Stations with the least rights.**");
  const std::size_t start = readme.find("```sql\n", section);
  if (section == std::string::npos || start == std::string::npos) return {};
  std::string sql = readme.substr(start + 7, readme.find("```", start + 7) - start - 7);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"kvx_station", role},
                                 {"kvx_floor", db}})
    for (auto at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
      sql.replace(at, from.size(), to);
  return sql;
}

// A station whose role has the README's grants and no more: it runs and resumes, and cannot
// delete, truncate or rewrite the floor's passes, nor change the tables; the owner cannot
// rewrite a finished pass either.
TEST_F(PgJournalCli, AStationWithTheLeastRightsRunsButCannotDeleteTruncateOrRewrite) {
  const std::string owner = db_.Uri();
  ASSERT_EQ(RunKvxw({"journal", "--journal", owner}).status, 0);  // makes the tables
  const std::size_t query = owner.find('?'), slash = owner.rfind('/', query);
  const std::string grants = StationGrants("kvxstation", owner.substr(slash + 1, query - slash - 1));
  ASSERT_NE(grants.find("GRANT"), std::string::npos);
  PgDb admin;
  ASSERT_TRUE(admin.Open(owner));
  ASSERT_TRUE(admin.Run(grants)) << admin.Error();

  const std::string station = kvx::test::WithUser(owner, "kvxstation");
  KvxwRun run = RunKvxw(AutoArgs(station, "--port sim --count 2"));
  ASSERT_EQ(run.status, 0) << run.err;
  PgDb db;
  ASSERT_TRUE(db.Open(station)) << db.Error();
  for (const char* sql :
       {"DELETE FROM passes", "TRUNCATE passes, runs", "DELETE FROM runs",
        "UPDATE passes SET serial = '00000999'",
        "UPDATE passes SET outcome = 'chip failed', keeps_number = false",
        "UPDATE schema_version SET version = 1", "DROP TABLE passes",
        "CREATE TABLE passes_copy(id INTEGER)"}) {
    const PgResult refused = db.Exec(sql);
    EXPECT_FALSE(refused.Ok()) << sql;
    EXPECT_EQ(refused.SqlState(), "42501") << sql << ": " << db.Error();
  }
  EXPECT_EQ(admin.Exec("UPDATE passes SET keeps_number = false").SqlState(), "42501");
  const std::vector<Row> rows = Passes(owner);
  ASSERT_EQ(rows.size(), 2u);
  for (const Row& r : rows) EXPECT_EQ(r.at("outcome"), "ok");
  run = RunKvxw(AutoArgs(station, "--port sim --count 1 --resume"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Resume: serial number 00001002"), std::string::npos) << run.out;
}

// ---- A value at one place goes to one chip, whatever the series: both journals ------------------

class ValueOncePerPlace : public CliTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    journal_ = Path("kvx-journal.db");
    if (GetParam()) {
      std::string server, error;
      KVX_NEED_TEST_PG(server);
      ASSERT_TRUE(db_.Create(server, error)) << error;
      journal_ = db_.Uri();
    }
    Write("p01.bin", WordBytes(SampleProgramWords(true)));
  }
  // kvxw auto on the Writer behind Com1, two-byte numbers in the RTIW words at 0100, and `more`.
  KvxwRun Auto(const std::string& link, const std::string& more) {
    std::vector<std::string> args = {"auto", "--port", "Com1", "--device", "KVX-01", "--file",
                                     Path("p01.bin"), "--option", "155D", "--serial-start", "0100",
                                     "--serial-bytes", "2", "--journal", journal_};
    for (const auto& a : SplitArgs(more)) args.push_back(a);
    return RunKvxw(args, {.env = {"KVXW_COM1=" + link}});
  }

  kvx::test::TestDatabase db_;
  std::string journal_;
};

// The serial number on each chip of a chip log: program words 0100 and 0101, one byte each.
std::vector<std::string> SerialsOnChips(const std::string& log) {
  std::vector<std::string> serials;
  for (const std::string& line : Lines(log)) {
    const std::size_t at = line.find(" program=");
    if (at == std::string::npos || line.size() < at + 9 + 0x102 * 4) continue;
    const std::string words = line.substr(at + 9 + 0x100 * 4, 8);
    serials.push_back(words.substr(2, 2) + words.substr(6, 2));
  }
  return serials;
}

// Three runs over one place with other increments and starts: 0001-0003 by one, then by two
// from 0001 (refused, then resumed at the first value no chip carries), then by one from 0002.
// Every chip gets a value of its own, and the run says which values it stepped over.
TEST_P(ValueOncePerPlace, AnotherIncrementOrStartNeverStampsAValueTwice) {
  const std::string link = Path("writer");
  SimServer sim(link, {"--device", "KVX-01", "--fresh-chip-each-pass", "--chip-log",
                       Path("chips.log")});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  KvxwRun run = Auto(link, "--serial-value 0001 --count 3");
  ASSERT_EQ(run.status, 0) << run.err;
  run = Auto(link, "--serial-value 0001 --serial-increment 2 --count 3");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("serial number 0001 went out"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the next free one is 0005"), std::string::npos) << run.err;
  run = Auto(link, "--serial-value 0001 --serial-increment 2 --count 3 --resume");
  EXPECT_EQ(run.status, 0) << run.err;
  run = Auto(link, "--serial-value 0002 --count 3 --resume");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Resume: serial number 0004"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Serial: stepped over 0005: chips of another series carry it at "
                         "KVX-01 @0100 x2 msb already; this chip got 0006"),
            std::string::npos)
      << run.out;
  sim.Stop();
  const std::vector<std::string> chips = SerialsOnChips(ReadFile(Path("chips.log")));
  EXPECT_EQ(chips, (std::vector<std::string>{"0001", "0002", "0003", "0005", "0007", "0009",
                                             "0004", "0006", "0008"}));
}

INSTANTIATE_TEST_SUITE_P(, ValueOncePerPlace, ::testing::Values(false, true),
                         [](const auto& pg) { return pg.param ? "PostgreSql" : "SqliteFile"; });

}  // namespace

// Without any server: the run refuses to start and says which server it could not reach.
TEST_F(CliTest, AnUnreachableSharedJournalProgramsNothing) {
  const std::string uri = "postgresql://kvx@/floor?host=" + Path("no-server");
  Write("p01.bin", WordBytes(SampleProgramWords(false)));
  const KvxwRun run = RunKvxw({"auto", "--port", "sim", "--device", "KVX-01", "--file",
                               Path("p01.bin"), "--journal", uri, "--count", "1"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.err.find("the shared journal postgresql://kvx@"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot be reached"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no chip was programmed"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Blank Check"), std::string::npos) << run.out;
}

// A name that looks like a server's never becomes a file, whether it parses or not, and no
// password it holds reaches the terminal or a JSON line: neither of kvxw auto nor of kvxw journal.
TEST_F(CliTest, AServerNameNeverBecomesAFileAndItsPasswordIsNeverShown) {
  Write("p01.bin", WordBytes(SampleProgramWords(false)));
  const KvxwRun local = RunKvxw({"auto", "--port", "sim", "--device", "KVX-01", "--file",
                                 Path("p01.bin"), "--option", "155D", "--journal",
                                 Path("station.db"), "--count", "1"});
  ASSERT_EQ(local.status, 0) << local.err;
  const std::string noServer = Path("no-server");
  const std::string names[] = {
      "postgresql://u:Secret@127.0.0.1:1/x?foo=bar",
      "postgresql://u:Secret@[::1/x",
      "postgresql:kvxp",
      "service =floor",
      "dbname=kvx host=" + noServer + " user=kvxt password=Secret",
      "postgresql://u:Secret@/kvx?host=" + noServer,
      "postgres:///kvx?host=" + noServer + "&password=Secret",
  };
  for (const std::string& name : names) {
    const std::vector<std::vector<std::string>> commands = {
        {"auto", "--port", "sim", "--device", "KVX-01", "--file", Path("p01.bin"), "--journal",
         name, "--count", "1"},
        {"auto", "--json", "--port", "sim", "--device", "KVX-01", "--file", Path("p01.bin"),
         "--journal", name, "--count", "1"},
        {"journal", "--journal", name},
        {"journal", "--json", "--journal", name},
        {"journal", "--journal", Path("station.db"), "--copy-to", name},
    };
    for (const auto& args : commands) {
      const KvxwRun run = RunKvxw(args, {.env = {"PGSERVICEFILE=" + Path("no-services")}});
      EXPECT_EQ(run.status, 1) << CommandLine(args) << '\n' << run.err;
      EXPECT_EQ(run.out.find("Blank Check"), std::string::npos) << run.out;
      EXPECT_FALSE(run.err.empty()) << CommandLine(args);
      for (const std::string& text : {run.out, run.err})
        EXPECT_EQ(text.find("Secret"), std::string::npos) << CommandLine(args) << '\n' << text;
    }
  }
  // Nothing was made of any of them: the folder holds the program and the station's journal.
  for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file == "p01.bin" || file.starts_with("station.db")) << file;
  }
}

}  // namespace kvx::cli::test

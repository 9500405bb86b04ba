// Journal names: a file, a PostgreSQL server in each of libpq's forms, or an error that never
// becomes a file; and no password in what the operator reads.
#include "core/production/journal_name.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

using Kind = JournalName::Kind;

TEST(JournalNameTest, EveryFormIsAFileAServerOrAnErrorThatNamesWhy) {
  const struct {
    const char* name;
    Kind kind;
    std::string shownOrError;  // File and Server: how messages name it; Invalid: in the error
  } cases[] = {
      {"kvx-journal.db", Kind::File, "kvx-journal.db"},
      {"/var/kvx/line2.db", Kind::File, "/var/kvx/line2.db"},
      {"./dbname=kvx host=x", Kind::File, "./dbname=kvx host=x"},
      {"journals/a=b.db", Kind::File, "journals/a=b.db"},
      {"postgres/journal.db", Kind::File, "postgres/journal.db"},
      {"postgresql://kvx@db.floor/production", Kind::Server, "postgresql://kvx@db.floor/production"},
      {"postgres://u:Secret@127.0.0.1:54329/kvxp", Kind::Server, "postgresql://u@127.0.0.1:54329/kvxp"},
      {"service=floor", Kind::Server, "service=floor"},
      {"service =floor", Kind::Server, "service=floor"},
      {"dbname=kvx host=127.0.0.1 port=54329 user=kvxt", Kind::Server,
       "postgresql://kvxt@127.0.0.1:54329/kvx"},
      {"  dbname=kvx password=Secret ", Kind::Server, "postgresql:///kvx"},
      {"postgresql:kvxp", Kind::Invalid, "is no server address"},
      {"POSTGRESQL://db.floor/kvx", Kind::Invalid, "in lower case"},
      {"postgresql://u:Secret@127.0.0.1:1/x?foo=bar", Kind::Invalid, "invalid URI query parameter"},
      {"postgresql://u:Secret@[::1/x", Kind::Invalid, "matching \"]\""},
      {"mysql://db.floor/kvx", Kind::Invalid, "not a PostgreSQL server's"},
      {"foo=bar", Kind::Invalid, "invalid connection option \"foo\""},
      {"service=", Kind::Invalid, "names no service"},
      {"dbname=kvx password='Sec ret", Kind::Invalid, "unterminated quoted string"},
      {"", Kind::Invalid, "no journal was named"},
  };
  for (const auto& c : cases) {
    const JournalName name = ParseJournalName(c.name);
    EXPECT_EQ(name.kind, c.kind) << c.name;
    if (c.kind == Kind::Invalid) {
      EXPECT_NE(name.error.find(c.shownOrError), std::string::npos) << c.name << ": " << name.error;
      if (*c.name != '\0') {
        EXPECT_NE(name.error.find("./NAME"), std::string::npos) << name.error;
      }
    } else {
      EXPECT_EQ(name.shown, c.shownOrError) << c.name;
    }
    for (const std::string& text : {name.shown, name.error})
      EXPECT_EQ(text.find("Secret"), std::string::npos) << c.name << ": " << text;
  }
}

TEST(JournalNameTest, PasswordsAreMaskedInUrisKeyValuePairsAndWhereverTheNameQuotesThem) {
  const struct {
    std::string text;
    std::string name;  // the journal's name, whose literal passwords are masked too
    std::string shown;
  } cases[] = {
      {"postgresql://u:Secret@h/x cannot be reached", "", "postgresql://u:***@h/x cannot be reached"},
      {"in URI: \"postgresql://u:Se@cret@[::1/x\"", "", "in URI: \"postgresql://u:***@[::1/x\""},
      {"postgres://h/x?user=u&password=Secret&sslmode=require", "",
       "postgres://h/x?user=u&password=***&sslmode=require"},
      {"dbname=kvx password=Secret host=h", "", "dbname=kvx password=*** host=h"},
      {"password = 'Sec \\' ret' host=h", "", "password = *** host=h"},
      {"sslpassword=Secret, PGPASSWORD=Secret", "", "sslpassword=*** PGPASSWORD=***"},
      {"postgresql://u@h:5432/x?host=/run", "", "postgresql://u@h:5432/x?host=/run"},
      {"password authentication failed for user \"u\"", "",
       "password authentication failed for user \"u\""},
      {"unexpected \"Se cret\" and Se%20cret", "postgresql://u:Se%20cret@h/x",
       "unexpected \"***\" and ***"},
      {"missing \"=\" after \"Secret\"", "dbname=x password=Secret", "missing \"=\" after \"***\""},
  };
  for (const auto& c : cases) EXPECT_EQ(HidePasswords(c.text, c.name), c.shown) << c.text;
}

}  // namespace
}  // namespace kvx

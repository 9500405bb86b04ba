// What the operator named as the production journal (kvxw --journal, kvxw journal --copy-to,
// the desktop's `journal=` line), told apart once for every front end:
//
//   a file                   kvx-journal.db, /var/kvx/line2.db, ./dbname=odd.db
//   a shared journal         postgresql://kvx@db.floor/production, postgres://...,
//                            service=floor, dbname=kvx host=db.floor user=kvx (libpq's key=value)
//   neither                  a name that looks like a server's but does not parse
//                            (postgresql:kvxp, postgresql://u@[::1/x, foo=bar, mysql://...):
//                            an error, never a file that would quietly start a journal of its own
//
// A name that starts like a URI (letters and "://", or "postgres"/"postgresql" and ":") or like
// one of libpq's key=value pairs (a word, then "=") is a server's; "./" in front makes any such
// name a file.
//
// Passwords a name may carry (postgresql://user:PASSWORD@host, ?password=..., password=...)
// never reach a message, a file name, a JSON line or a window: HidePasswords masks them in any
// text before it is shown.
#pragma once

#include <string>
#include <string_view>

namespace kvx {

struct JournalName {
  enum class Kind { File, Server, Invalid };
  Kind kind = Kind::File;
  std::string value;  // File: the path; Server: the connection string, as libpq takes it
  std::string shown;  // how messages name it: the path, or the server without a password
  std::string error;  // Invalid: why, for the operator, without a password
};

JournalName ParseJournalName(std::string_view name);

// `text` with every password masked as "***": the password of a URI's user
// ("postgresql://u:***@host"), and the value of every `password=` (and `sslpassword=`), in a
// URI's query or a key=value string, quoted or not. With `name` (a journal's name as given),
// every literal password that name holds is masked too, wherever the text quotes it.
std::string HidePasswords(std::string_view text, std::string_view name = {});

}  // namespace kvx

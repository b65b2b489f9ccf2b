#include "support/pg_server.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace swell::test {

namespace {

namespace fs = std::filesystem;

/// The newest installed server's programs, or empty.
fs::path pgServerBin() {
  fs::path best;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    fs::path bin = entry.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres") &&
        (best.empty() || std::atoi(entry.path().filename().c_str()) >
                             std::atoi(best.parent_path().filename().c_str())))
      best = bin;
  }
  return best;
}

std::string pgLogTail(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
  for (auto& c : text)
    if (c == '\n') c = ' ';
  return text;
}

/// The server: its folder, its process, and how to reach it.
class PgServer {
 public:
  /// Starts one; `why` says what failed when running() is false afterwards.
  PgServer() {
    fs::path bin = pgServerBin();
    if (bin.empty()) {
      why_ =
          "no PostgreSQL server installed (/usr/lib/postgresql/*/bin/initdb; scripts/setup "
          "installs it)";
      return;
    }
    std::string tmpl = (fs::temp_directory_path() / "swell-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      why_ = "cannot make a temporary folder";
      return;
    }
    dir_ = tmpl;
    if (::geteuid() == 0) {
      // The server will not run as root: it runs as the package's own user, in a folder of its.
      passwd* pw = ::getpwnam("postgres");
      if (!pw) {
        why_ = "running as root and there is no \"postgres\" user to run the server as";
        return;
      }
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
      if (::chown(dir_.c_str(), uid_, gid_) != 0) {
        why_ = "cannot give " + dir_.string() + " to the postgres user";
        return;
      }
    }
    fs::path log = dir_ / "server.log";
    int status = spawn({(bin / "initdb").string(), "-D", (dir_ / "data").string(), "-U", "swell",
                        "--auth=trust", "--no-locale", "-E", "UTF8", "--no-sync"},
                       log, false);
    if (status != 0) {
      why_ = "initdb failed (" + std::to_string(status) + "): " + pgLogTail(log);
      return;
    }
    // Testing speed, not power cuts: no fsync. Only the socket in the folder, no TCP port.
    pid_ = spawn({(bin / "postgres").string(), "-D", (dir_ / "data").string(), "-k", dir_.string(),
                  "-c", "listen_addresses=", "-c", "fsync=off", "-c", "max_connections=200", "-c",
                  "log_min_messages=warning"},
                 log, true);
    std::string uri = uriOf("postgres");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      if (PQping(uri.c_str()) == PQPING_OK) return;
      int s;
      if (::waitpid(pid_, &s, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    why_ = "the PostgreSQL server did not start: " + pgLogTail(log);
    stop();
  }

  ~PgServer() {
    stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  bool running() const { return why_.empty() && pid_ > 0; }
  const std::string& why() const { return why_; }

  std::string uriOf(const std::string& db) const {
    return "postgresql://swell@/" + db + "?host=" + dir_.string();
  }

 private:
  /// Runs `args` as the server's user, output to `log`; its pid when `background`, else its
  /// exit status. A background one is sent SIGQUIT (immediate shutdown) if this process dies.
  int spawn(const std::vector<std::string>& args, const fs::path& log, bool background) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      if (uid_ != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
        ::_exit(126);
      // After the change of user, which would clear it.
      if (background && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent))
        ::_exit(125);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (out >= 0) ::close(out);
    if (pid < 0 || background) return pid;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void stop() {
    if (pid_ <= 0) return;
    // A fast shutdown (SIGINT) ends the sessions and the server; a server that hangs in it
    // is ended harder rather than left behind.
    ::kill(pid_, SIGINT);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGQUIT);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  fs::path dir_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  pid_t pid_ = -1;
  std::string why_;
};

/// The process's server: made on first use, destroyed (stopped) when the process exits.
PgServer& pgServer() {
  static PgServer s;
  return s;
}

int pgDatabases = 0;

}  // namespace

bool pgExec(const std::string& uri, const std::string& sql, std::string& error) {
  PGconn* c = PQconnectdb(uri.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
  }
  if (!ok) error = PQerrorMessage(c);
  PQfinish(c);
  return ok;
}

bool freshPgDatabase(std::string& uri, std::string& why) {
  PgServer& s = pgServer();
  if (!s.running()) {
    why = s.why();
    return false;
  }
  std::string name = "t" + std::to_string(++pgDatabases);
  if (!pgExec(s.uriOf("postgres"), "CREATE DATABASE " + name, why)) return false;
  uri = s.uriOf(name);
  return true;
}

}  // namespace swell::test

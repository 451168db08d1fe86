// veltrano-class serve: opens the store, makes the games' socket with the class's rights,
// and runs the event loop until SIGTERM or SIGINT.
#include "class/games/serve.h"

#include "class/common/paths.h"
#include "class/games/log.h"
#include "class/games/server.h"
#include "class/http/class_routes.h"
#include "class/http/http_server.h"
#include "class/http/listen.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vclass {
namespace {

// Turns the command line into a running server. serveCommand reads the options and sets the
// process up, then serve opens the store, makes the games' socket, builds the web side and runs
// one event loop for them all until a signal stops it. The store comes before the socket, so a
// store that cannot be opened leaves no socket file behind; a web side that cannot be built and
// the normal end both remove the file. Wrong usage returns 2, a failure at start 1, and help or a
// stop by signal 0.
constexpr char serveHelp[] = R"(Usage: veltrano-class serve [OPTION]...
Run the class server: keep the record of every game started with
'veltrano --class SOCKET', received on a Unix socket.

      --store WHERE     the store: a file (SQLite) or a postgresql:// connection
                          string; /var/lib/veltrano/class.db for the system
                          service, else $XDG_STATE_HOME/veltrano/class.db
      --socket PATH     the games' socket; /run/veltrano/class.sock for the
                          system service, else $XDG_RUNTIME_DIR/veltrano/class.sock
      --system          use the system service's places (the default when run as
                          the 'veltrano' user)
      --group GROUP     the socket's group, a name or a number ('veltrano', when
                          there is such a group)
      --connections-per-user N
                        refuse a user's connections beyond N (5000)
      --listen ADDR:PORT
                        serve the browser edition and the teacher's page over
                          HTTP there (127.0.0.1:8080; 0.0.0.0:8080 for the
                          class's network, [::]:8080 for IPv6 too, port 0 for
                          any free port)
      --web DIR         the browser edition's files (/usr/share/veltrano/web)
      --tls-cert FILE   serve HTTPS with this certificate chain (PEM)...
      --tls-key FILE    ...and its private key (PEM)
      --teacher-link-expires DURATION
                        how long the teacher's link printed at start works:
                          30m, 8h, 2d or never (24h)
      --help            display this help and exit

The socket is made 0660 with the group 'veltrano' when that group exists; the
store and its folder are the server's user's alone. The log goes to standard
error. SIGTERM or SIGINT stops the server.
)";

// The values here stand for what the command line leaves out. An empty store or socket is filled
// in by serve, which picks the place from `system`.
struct ServeOptions {
    std::string store, socket;
    std::string group = "veltrano";
    // Tells a group the user named from the default one: a named group that does not exist stops
    // the start, while a missing default only leaves the socket without a group.
    bool groupAsked = false;
    bool system = false;
    ServerLimits limits;
    std::string listen = "127.0.0.1:8080";
    std::string web = "/usr/share/veltrano/web";
    std::string tlsCert, tlsKey;
    // Empty means the link never expires. The default is 24 * 3600 * 1000 = 86,400,000 ms.
    std::optional<std::int64_t> linkLifeMs = 24LL * 3600 * 1000;
};

// `format` must hold exactly one %s, which takes `word`.
int usageError(const char* format, const char* word) {
    std::fprintf(stderr, format, word);
    std::fputs("Try 'veltrano-class serve --help' for more information.\n", stderr);
    return 2;
}

// Reads the options into `options`; returns an exit status when the command ends here.
std::optional<int> readOptions(int argc, char** argv, ServeOptions& options) {
    // getopt_long returns these values, 1 to 11, so they stay clear of its own -1 at the end and
    // of the characters '?' (63) and ':' (58).
    enum {
        store = 1,
        socket,
        system,
        group,
        perUser,
        listenAt,
        web,
        tlsCert,
        tlsKey,
        linkLife,
        help
    };
    // The null third column makes getopt_long return the fourth; the row of zeros ends the table.
    static const option longOptions[] = {
        {"store", required_argument, nullptr, store},
        {"socket", required_argument, nullptr, socket},
        {"system", no_argument, nullptr, system},
        {"group", required_argument, nullptr, group},
        {"connections-per-user", required_argument, nullptr, perUser},
        {"listen", required_argument, nullptr, listenAt},
        {"web", required_argument, nullptr, web},
        {"tls-cert", required_argument, nullptr, tlsCert},
        {"tls-key", required_argument, nullptr, tlsKey},
        {"teacher-link-expires", required_argument, nullptr, linkLife},
        {"help", no_argument, nullptr, help},
        {nullptr, 0, nullptr, 0}};
    // getopt prints nothing itself, so that usageError words each complaint.
    opterr = 0;
    // Scanning starts after argv[0], which is "serve" here.
    optind = 1;
    for (int choice; (choice = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        switch (choice) {
        case store: options.store = optarg; break;
        case socket: options.socket = optarg; break;
        case system: options.system = true; break;
        case group:
            options.group = optarg;
            options.groupAsked = true;
            break;
        case perUser: {
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // strtol stops at the first character that is no digit, so "50x" leaves `end` on the x
            // and is refused. A number too big for a long comes back as LONG_MAX and fails the
            // upper bound, which also keeps the cast to int exact.
            if (*optarg == '\0' || *end != '\0' || n < 1 || n > 1000000)
                return usageError("veltrano-class serve: invalid number of connections '%s'\n",
                                  optarg);
            options.limits.connectionsPerUser = int(n);
            break;
        }
        case listenAt:
            // Parsed here only to refuse a bad address early; the text itself is kept and handed
            // to the web side.
            if (!http::parseListenAddress(optarg))
                return usageError("veltrano-class serve: invalid address '%s' (ADDR:PORT)\n",
                                  optarg);
            options.listen = optarg;
            break;
        case web: options.web = optarg; break;
        case tlsCert: options.tlsCert = optarg; break;
        case tlsKey: options.tlsKey = optarg; break;
        case linkLife: {
            bool never = false;
            options.linkLifeMs = http::parseDuration(optarg, never);
            // An empty duration has two meanings, and `never` tells them apart: with it set, empty
            // is a valid answer; without it, the text was not understood.
            if (!options.linkLifeMs && !never)
                return usageError(
                    "veltrano-class serve: invalid duration '%s' (30m, 8h, 2d, never)\n", optarg);
            break;
        }
        case help: std::fputs(serveHelp, stdout); return 0;
        case ':':
            return usageError("veltrano-class serve: option '%s' requires an argument\n",
                              argv[optind - 1]);
        default:
            return usageError("veltrano-class serve: unrecognized option '%s'\n", argv[optind - 1]);
        }
    }
    // getopt_long moves words that are no options to the end, so anything left from optind on is
    // an argument this command does not take.
    if (optind < argc)
        return usageError("veltrano-class serve: unexpected argument '%s'\n", argv[optind]);
    // Empty is none, as the systemd unit gives them when its configuration names no files.
    if (options.tlsCert.empty() != options.tlsKey.empty())
        return usageError("veltrano-class serve: %s\n", "give --tls-cert and --tls-key together");
    return std::nullopt;
}

// rfind from position 0 can match only at the very start, so a file whose path merely contains
// such a scheme further on still counts as a file.
bool isConnectionString(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

// A connection string without its password, for the log.
std::string shown(const std::string& where) {
    if (!isConnectionString(where)) return where;
    const auto scheme = where.find("://") + 3;
    const auto at = where.find('@', scheme);
    return at == std::string::npos ? where : where.substr(0, scheme) + "…" + where.substr(at);
}

// The class's group by name or number; nullopt when there is none of that name.
std::optional<gid_t> findGroup(const std::string& name) {
    // A name of digits alone is taken as the number itself without a lookup, so a gid with no
    // entry in the group database works too. Too many digits make stoul throw, which serve reports
    // as a failed start.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        return gid_t(std::stoul(name));
    group entry{};
    group* found = nullptr;
    std::vector<char> strings(16384);
    // A name that is not there is no error to getgrnam_r: it returns 0 and leaves `found` null,
    // hence both tests.
    if (getgrnam_r(name.c_str(), &entry, strings.data(), strings.size(), &found) != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

// Reads errno, so it must be called before another call can change it.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// An old socket file of a server gone is removed; one that a server still answers is not.
void clearOldSocket(const std::string& path, const SeqPacketProtocol::endpoint& endpoint) {
    struct stat file {};
    // lstat does not follow a symbolic link, so a link at this path is judged as itself and
    // refused below as no socket.
    if (lstat(path.c_str(), &file) != 0) return;
    // Keeps a mistyped --socket from deleting somebody's ordinary file.
    if (!S_ISSOCK(file.st_mode)) throw std::runtime_error(path + " exists and is not a socket");
    boost::asio::io_context io;
    SeqPacketProtocol::socket probe(io);
    boost::system::error_code error;
    // A socket file outlives its server, so its presence proves nothing; only an answered connect
    // shows that one is alive. The call is synchronous, so the local io_context is never run.
    probe.connect(endpoint, error);
    if (!error) throw std::runtime_error("another server is listening on " + path);
    if (unlink(path.c_str()) != 0) throw systemError("cannot remove the old socket " + path);
}

// The socket, 0660 and the class's group's where there is one: pupils' games reach it
// through the group, nobody else does.
SeqPacketProtocol::acceptor listen(boost::asio::io_context& io, const std::string& path,
                                   std::optional<gid_t> gid) {
    // The path needs room for its closing zero: with Linux's 108 bytes, 107 characters are the
    // most that fit.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        throw std::runtime_error("the socket's path is too long: " + path);
    const SeqPacketProtocol::endpoint endpoint(path);
    clearOldSocket(path, endpoint);
    SeqPacketProtocol::acceptor acceptor(io);
    acceptor.open(SeqPacketProtocol());
    // bind makes the file with 0777 less the umask, and 0777 without 0117 is 0660, so the socket
    // is never open to others, not even for a moment. The umask belongs to the whole process and
    // is put back whether or not bind worked.
    const mode_t kept = umask(0117);
    boost::system::error_code error;
    acceptor.bind(endpoint, error);
    umask(kept);
    if (error) throw std::runtime_error("cannot make the socket " + path + ": " + error.message());
    // uid_t(-1) leaves the owner as it is. A failure is only logged: the server still runs, though
    // the group may not reach it.
    if (gid && chown(path.c_str(), uid_t(-1), *gid) != 0)
        logLine("cannot give the socket to its group: " + std::string(strerror(errno)));
    if (chmod(path.c_str(), 0660) != 0) throw systemError("cannot set the socket's mode");
    // Listening comes last: until then a connect is refused, so no game gets in before the group
    // and mode are set.
    acceptor.listen(SOMAXCONN);
    return acceptor;
}

// The socket's own folder, when missing: open to the class's group, like the socket.
void makeSocketFolder(const std::string& path, std::optional<gid_t> gid) {
    const auto slash = path.rfind('/');
    // Without a slash the socket lies in the current folder, and with the only slash in front it
    // lies in the root; neither needs making.
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = path.substr(0, slash);
    makeParentFolders(folder);
    if (mkdir(folder.c_str(), 0750) != 0) {
        // A folder that was already there keeps its mode and group; only one made just now is
        // given them below.
        if (errno != EEXIST) throw systemError("cannot make " + folder);
        return;
    }
    // mkdir's mode is cut by the umask 077 set in serveCommand, 0750 becoming 0700, so the group's
    // rights have to be added afterwards.
    if (chmod(folder.c_str(), 0750) != 0) throw systemError("cannot set the mode of " + folder);
    if (gid && chown(folder.c_str(), uid_t(-1), *gid) != 0)
        logLine("cannot give " + folder + " to the socket's group: " + strerror(errno));
}

// The locals are destroyed in reverse order, so the web side and the server go before the store
// and the loop they refer to. Keep the declarations in this order.
int serve(ServeOptions options) {
    boost::asio::io_context io;
    std::unique_ptr<Store> store;
    try {
        if (options.store.empty()) options.store = defaultStorePath(systemService(options.system));
        if (!isConnectionString(options.store)) makeParentFolders(options.store);
        store = Store::open(options.store);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltrano-class serve: cannot open the store %s: %s\n",
                     shown(options.store).c_str(), error.what());
        return 1;
    }
    std::optional<SeqPacketProtocol::acceptor> acceptor;
    try {
        const auto gid = findGroup(options.group);
        if (!gid && options.groupAsked) throw std::runtime_error("no group " + options.group);
        // Only the default place gets its folder made; a path given with --socket must have its
        // folder already.
        if (options.socket.empty()) {
            options.socket = defaultSocketPath(systemService(options.system));
            makeSocketFolder(options.socket, gid);
        }
        acceptor.emplace(listen(io, options.socket, gid));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltrano-class serve: %s\n", error.what());
        return 1;
    }

    Server server(io, *store, std::move(*acceptor), options.limits);
    std::unique_ptr<http::Web> web;
    try {
        web = std::make_unique<http::Web>(io, *store, server, options.store,
                                          http::WebOptions{options.listen, options.web,
                                                           options.tlsCert, options.tlsKey,
                                                           options.linkLifeMs});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veltrano-class serve: %s\n", error.what());
        // Closing an acceptor does not remove its file, so each way out after this point unlinks
        // it.
        unlink(options.socket.c_str());
        return 1;
    }
    boost::asio::signal_set stopSignals(io, SIGTERM, SIGINT);
    // The wait's handler runs in the event loop like any other, not inside the signal, so it may
    // freely call the server and the store.
    stopSignals.async_wait([&](boost::system::error_code, int) {
        server.stop();
        web->stop();
        // Comes last: it ends run() even with work still queued, and server.stop() has by then
        // tried to write the waiting events.
        io.stop();
    });
    server.start();
    logLine("serving the games on " + options.socket + ", the record in " + shown(options.store));
    web->start();
    io.run();
    unlink(options.socket.c_str());
    logLine("stopped");
    return 0;
}

} // namespace

int serveCommand(int argc, char** argv) {
    ServeOptions options;
    if (const auto status = readOptions(argc, argv, options)) return *status;
    // A write to a connection whose other end has gone then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A descriptor a game: a class of thousands needs more than the usual soft limit.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        // The soft limit may be raised as far as the hard one without privileges. If that fails,
        // the old limit stands and the server starts all the same.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    umask(077); // the store, its journal and its folder are the server's user's alone
    return serve(std::move(options));
}

} // namespace vclass

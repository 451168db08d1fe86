// veltrano-class teacher-link: the store's side of the teacher's sign-in, for a server that
// runs already (it reads the same store on every teacher's request).
#include "class/http/teacher_link.h"

#include "class/common/options.h"
#include "class/common/paths.h"
#include "class/http/teacher_auth.h"
#include "class/store/store.h"

#include <cstdio>

namespace vclass {

namespace {

// Makes or ends the teacher's sign-in links by working on the store directly, without a call to
// the server. The options are read and checked first, then the store is opened, and stdout gets
// either a new link or, with --revoke, the number of keys ended. An exception from the store or
// the link's making becomes one line on stderr and exit status 1.
constexpr char help[] = R"(Usage: veltrano-class teacher-link [OPTION]...
Print a new secret link that signs the teacher in to the teacher's page, or end
every link and every signed-in browser with --revoke.

      --store WHERE     the store the server keeps (as for serve)
      --system          the system service's store
      --address URL     the server's address as the teacher's browser reaches it
                          (http://127.0.0.1:8080/)
      --expires DURATION
                        how long the link works: 30m, 8h, 2d or never (24h)
      --revoke          end every link and every teacher's session
      --help            display this help and exit

The link is a secret: whoever has it sees the class. The store keeps only its hash.
)";

} // namespace

int teacherLinkCommand(int argc, char** argv) {
    const std::string command = "veltrano-class teacher-link";
    Options options;
    if (auto status = readOptions(command, argc, argv,
                                  {{"store", true},
                                   {"system", false},
                                   {"address", true},
                                   {"expires", true},
                                   {"revoke", false}},
                                  help, options))
        return *status;
    if (!options.words.empty())
        return usageError(command, "unexpected argument '" + options.words.front() + "'");
    // 24 hours, that is 86,400,000 ms, unless --expires says otherwise. From here on an empty
    // value means a link that does not expire.
    std::optional<std::int64_t> lifeMs = 24LL * 3600 * 1000;
    if (auto expires = options.get("expires")) {
        bool never = false;
        lifeMs = http::parseDuration(*expires, never);
        // parseDuration gives nullopt for "never" and for a mistake alike, so only nullopt with
        // `never` still false is refused.
        if (!lifeMs && !never)
            return usageError(command, "invalid duration '" + *expires + "' (30m, 8h, 2d, never)");
    }
    std::string address = options.get("address").value_or("http://127.0.0.1:8080/");
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
        return usageError(command, "the address is a URL: http://HOST:PORT/");
    // The link's path is appended directly to the address, so one ending in :8080 must end in
    // :8080/ first. There is a last character to look at, since the scheme test has refused an
    // empty address.
    if (address.back() != '/') address += '/';
    try {
        std::string where = options.get("store").value_or("");
        // An empty --store counts as none given.
        if (where.empty()) where = defaultStorePath(systemService(options.has("system")));
        auto store = Store::open(where);
        // Revoking makes no new link, though --expires and --address have been checked by now all
        // the same.
        if (options.has("revoke")) {
            const int ended = store->revokeTeacherKeys();
            std::printf("ended %d teacher's links and sessions\n", ended);
            return 0;
        }
        std::printf("%s\n", http::makeTeacherLink(*store, address, lifeMs).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), error.what());
        return 1;
    }
}

} // namespace vclass

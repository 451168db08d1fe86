// Fresh stores for the class tests.
#include "tests/class/test_stores.h"
#include "class/store/connection.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace vclass::testing {

// Gives each test a store of its own and clears it away: the SQLite path lies in a new mkdtemp
// folder, which removeStore finds again as the path's parent, while a PostgreSQL database gets a
// random name on the server whose connection string is read from a file.
std::string freshSqliteStore() {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/veltrano-store.XXXXXX";
    if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    return folder + "/class.db";
}

std::string freshPostgresStore() {
    const char* file = std::getenv("VELTRANO_PG_URL_FILE");
    std::string admin;
    if (file) std::getline(std::ifstream(file), admin);
    if (admin.empty()) return "";
    std::random_device random;
    const std::string name =
        "t" + std::to_string(getpid()) + "_" + std::to_string(random() % 1000000000);
    // The name is the test's own number, never anything typed.
    openPostgres(admin)->script("CREATE DATABASE " + name);
    const auto slash = admin.find("/postgres?");
    if (slash == std::string::npos) throw std::runtime_error("unexpected VELTRANO_PG_URL " + admin);
    return admin.substr(0, slash) + "/" + name + admin.substr(slash + 9);
}

void removeStore(const std::string& where) {
    // An empty string or a URL must stop here, since the next line deletes a whole parent folder.
    if (where.empty() || where.find("://") != std::string::npos) return;
    std::filesystem::remove_all(std::filesystem::path(where).parent_path());
}

bool toolsRequired() {
    const char* ci = std::getenv("CI");
    const char* require = std::getenv("VELTRANO_REQUIRE_TOOLS");
    return (ci && std::string(ci) == "true") || (require && std::string(require) == "1");
}

} // namespace vclass::testing

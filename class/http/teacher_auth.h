// The teacher's sign-in: a secret link (256 random bits) whose hash alone is stored, and
// a session cookie made the same way, both compared in constant time.
#pragma once

#include "class/http/router.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vclass {
class Store;
} // namespace vclass

namespace vclass::http {

constexpr char teacherCookie[] = "veltrano_teacher";
constexpr std::int64_t sessionLifeMs = 12LL * 3600 * 1000; // a school day and then some

// 256 random bits from the system's generator, as base64url without padding.
std::string newSecret();
// The SHA-256 of a secret, in hexadecimal: what the store keeps.
std::string secretHash(std::string_view secret);
// True when `hash` is one of `hashes`; each is compared in constant time.
bool hashAmong(const std::string& hash, const std::vector<std::string>& hashes);
// The value of cookie `name` in a Cookie header; "" when missing.
std::string cookieValue(std::string_view header, std::string_view name);
// "30m", "8h", "2d", "90s" as milliseconds; "never" as nullopt in `never`. nullopt on a
// mistake.
std::optional<std::int64_t> parseDuration(const std::string& text, bool& never);

// Makes a link's secret and stores its hash; the link is `base` + "teacher/sign-in?key=" +
// the secret.
std::string makeTeacherLink(Store& store, const std::string& base,
                            std::optional<std::int64_t> lifeMs);

class TeacherAuth {
  public:
    TeacherAuth(Store& store, bool tls) : store_(store), tls_(tls) {}
    // Adds /teacher/sign-in (the link) and /teacher/sign-out.
    void addRoutes(Router& router);
    bool signedIn(const Request& request);

  private:
    Response signIn(const Request& request);
    Store& store_;
    bool tls_;
};

} // namespace vclass::http

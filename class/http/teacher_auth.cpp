// The teacher's link and cookie. The store keeps SHA-256 hashes only, so that a copy of
// the store signs nobody in; every check reads the store, so that a revocation made by
// 'veltrano-class teacher-link --revoke' holds at once for a running server.
#include "class/http/teacher_auth.h"

#include "class/common/times.h"
#include "class/store/store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace vclass::http {

// Signs the teacher in by random secrets of which the store is given only the hash.
// makeTeacherLink stores a "link" key and returns the URL holding its secret; signIn checks that
// secret, makes a second one as a "session" key and hands it out in a cookie; signedIn hashes the
// cookie of a later request and looks for it among the sessions. The two kinds are looked up
// apart, so a link's secret does not work as a cookie.
std::string newSecret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("the system's random generator failed");
    // These 64 characters need no escaping in a URL or a cookie; a "+" would come back from
    // queryValue as a space.
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    unsigned bits = 0, count = 0;
    for (unsigned char byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        // Takes six bits at a time from the top of what is left; older bits stay in the variable,
        // but the mask drops them.
        while (count >= 6) {
            count -= 6;
            text += digits[(bits >> count) & 63];
        }
    }
    // 32 bytes are 256 bits: 42 characters take 252, and the last 4 bits are padded with zeros
    // into a 43rd.
    if (count > 0) text += digits[(bits << (6 - count)) & 63];
    return text;
}

// Gives 64 lower-case hexadecimal digits. Stored keys are compared as this text, so changing its
// form would invalidate each existing link and session.
std::string secretHash(std::string_view secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(secret.data(), secret.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Runs through the whole list without stopping at a match, and CRYPTO_memcmp takes equally long
// wherever the bytes differ, so the time taken does not tell how near a guess came. The sizes are
// compared first, as it reads hash.size() bytes from both.
bool hashAmong(const std::string& hash, const std::vector<std::string>& hashes) {
    bool found = false;
    for (const std::string& stored : hashes)
        if (stored.size() == hash.size() &&
            CRYPTO_memcmp(stored.data(), hash.data(), hash.size()) == 0)
            found = true;
    return found;
}

// Returns the first cookie with exactly this name, without decoding it; "" stands for both a
// missing and an empty one, and signedIn refuses both.
std::string cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto semicolon = header.find(';');
        std::string_view pair = header.substr(0, semicolon);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        if (semicolon == std::string_view::npos) break;
        header.remove_prefix(semicolon + 1);
    }
    return "";
}

// nullopt has two meanings that the caller must tell apart by `never`: true for no limit, false
// for a text that is not valid. "90m" gives 90 * 60000 = 5400000 ms; "90", "m" and "0m" are
// refused.
std::optional<std::int64_t> parseDuration(const std::string& text, bool& never) {
    never = text == "never";
    if (never) return std::nullopt;
    // The first non-digit must be the last character. With at most eight digits before it, even
    // 99999999d stays far within 64 bits.
    if (text.size() < 2 || text.find_first_not_of("0123456789") != text.size() - 1 ||
        text.size() > 9)
        return std::nullopt;
    const std::int64_t number = std::stoll(text.substr(0, text.size() - 1));
    std::int64_t unit = 0;
    switch (text.back()) {
    case 's': unit = 1000; break;
    case 'm': unit = 60 * 1000; break;
    case 'h': unit = 3600 * 1000; break;
    case 'd': unit = 24 * 3600 * 1000; break;
    default: return std::nullopt;
    }
    if (number <= 0) return std::nullopt;
    return number * unit;
}

// `base` must end with a slash. The secret exists only in the returned link, so a lost link cannot
// be printed again, only replaced by a new one. Without a lifeMs the key is stored with no expiry.
std::string makeTeacherLink(Store& store, const std::string& base,
                            std::optional<std::int64_t> lifeMs) {
    const std::string secret = newSecret();
    store.addTeacherKey("link", secretHash(secret),
                        lifeMs ? std::optional<std::int64_t>(nowMs() + *lifeMs) : std::nullopt);
    return base + "teacher/sign-in?key=" + secret;
}

bool TeacherAuth::signedIn(const Request& request) {
    const std::string secret = cookieValue(request[bhttp::field::cookie], teacherCookie);
    if (secret.empty()) return false;
    return hashAmong(secretHash(secret), store_.teacherKeys("session", nowMs()));
}

Response TeacherAuth::signIn(const Request& request) {
    const std::string key = queryValue(request, "key");
    // An empty key is refused before the store is read. The link's key is left in place here, so
    // the same link can sign in another browser.
    if (key.empty() || !hashAmong(secretHash(key), store_.teacherKeys("link", nowMs())))
        return textResponse(request, bhttp::status::unauthorized,
                            "This link is not the teacher's, or no longer: "
                            "'veltrano-class teacher-link' prints a new one.");
    const std::string session = newSecret();
    store_.addTeacherKey("session", secretHash(session), nowMs() + sessionLifeMs);
    // A page that goes on to /teacher/ by itself: the navigation is then this site's own,
    // so that the Strict cookie goes with it even when the link was opened from elsewhere.
    Response response(bhttp::status::ok, request.version());
    response.set(bhttp::field::content_type, "text/html; charset=utf-8");
    response.set(bhttp::field::cache_control, "no-store");
    // HttpOnly keeps the cookie from the page's scripts. Secure is added only with TLS, since
    // browsers do not send such a cookie over plain HTTP. Max-Age is in seconds, hence the
    // division by 1000.
    response.set(bhttp::field::set_cookie,
                 std::string(teacherCookie) + "=" + session +
                     "; Path=/; Max-Age=" + std::to_string(sessionLifeMs / 1000) +
                     "; HttpOnly; SameSite=Strict" + (tls_ ? "; Secure" : ""));
    response.body() = "<!doctype html><meta charset=\"utf-8\">"
                      "<meta http-equiv=\"refresh\" content=\"0; url=/teacher/\">"
                      "<title>Veltrano: the teacher</title>"
                      "<p>Signed in. <a href=\"/teacher/\">The class</a></p>\n";
    response.prepare_payload();
    return response;
}

// Both handlers hold this, so the TeacherAuth must outlive the router's use of them.
void TeacherAuth::addRoutes(Router& router) {
    router.add(bhttp::verb::get, "/teacher/sign-in", Access::link,
               [this](const Request& request, const Peer&) { return signIn(request); });
    router.add(bhttp::verb::post, "/teacher/sign-out", Access::teacher,
               [this](const Request& request, const Peer&) {
                   Response response = textResponse(request, bhttp::status::ok, "signed out");
                   // Browsers replace a cookie only when name and path match, so both repeat those
                   // of signIn; Max-Age=0 makes the browser drop it at once.
                   response.set(bhttp::field::set_cookie,
                                std::string(teacherCookie) +
                                    "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
                                    (tls_ ? "; Secure" : ""));
                   return response;
               });
}

} // namespace vclass::http

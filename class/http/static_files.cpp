// The web folder's files over HTTP, each read and compressed once and kept while its size
// and time stay the same: a class of pupils loads the same few files at once.
#include "class/http/static_files.h"

#include <array>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace vclass::http {

namespace {

// Answers GET and HEAD requests from a folder, with cache headers and gzip where they help.
// serve() turns the URL path into a relative one through safeRelativePath, and load() returns the
// file from cache_ or reads it, compresses it and computes its ETag. serve() then picks between a
// 304, the gzip copy and the plain body. The table of types decides both the Content-Type and
// whether a file is worth compressing. load() changes cache_ without a lock, so calls to serve()
// must not overlap.
struct TypeOf {
    const char* extension;
    const char* type;
    bool compressible;
};

// The last column is false for formats that are compressed already, where gzip would cost time and
// gain next to nothing.
const TypeOf types[] = {
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".css", "text/css; charset=utf-8", true},
    {".json", "application/json", true},
    {".webmanifest", "application/manifest+json", true},
    {".wasm", "application/wasm", true},
    {".svg", "image/svg+xml", true},
    {".ico", "image/vnd.microsoft.icon", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".webp", "image/webp", false},
    {".woff2", "font/woff2", false},
};

// Compares the end of the name, with case: "A.PNG" is unknown. The name must be longer than the
// extension, so a file called just ".js" has no type.
const TypeOf* typeOf(std::string_view name) {
    for (const TypeOf& entry : types) {
        const std::string_view extension = entry.extension;
        if (name.size() > extension.size() &&
            name.substr(name.size() - extension.size()) == extension)
            return &entry;
    }
    return nullptr;
}

// Returns an empty string on failure, which load() keeps as "no gzip copy", so that the plain body
// is served.
std::string gzip(const std::string& data) {
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the largest size the result can have, so one deflate call with Z_FINISH
    // can complete; the buffer is then cut to what was written.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

// An empty file gives an empty string; nullopt means that it could not be opened.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

const char* contentType(std::string_view name) {
    const TypeOf* entry = typeOf(name);
    return entry ? entry->type : "application/octet-stream";
}

// In "veltrano.3f9a2c1d.wasm" the part between the last two dots has eight digits from 0-9 and
// a-f, so it counts as a hash. "app.min.js" fails on length, and upper-case digits are refused. A
// wrong true would be costly: serve() lets browsers keep such a file for a year without asking
// again.
bool namedByContent(std::string_view name) {
    // NAME.HASH.EXT with a hash of at least eight hexadecimal digits.
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto last = name.rfind('.');
    if (last == std::string_view::npos || last == 0) return false;
    const auto before = name.rfind('.', last - 1);
    if (before == std::string_view::npos) return false;
    const std::string_view hash = name.substr(before + 1, last - before - 1);
    if (hash.size() < 8) return false;
    for (char c : hash)
        if (!isHex(c)) return false;
    return true;
}

// Goes through the comma-separated codings and decides on the first that is "gzip" or "*"; an
// empty or missing header means no.
bool acceptsGzip(std::string_view acceptEncoding) {
    while (!acceptEncoding.empty()) {
        const auto comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        const auto semicolon = item.find(';');
        std::string_view coding = item.substr(0, semicolon);
        while (!coding.empty() && coding.back() == ' ')
            coding.remove_suffix(1);
        if (coding == "gzip" || coding == "*") {
            const std::string_view rest =
                semicolon == std::string_view::npos ? "" : item.substr(semicolon);
            // "gzip;q=0" is a refusal, but "gzip;q=0.5" contains "q=0" as well, so the second
            // search lets it through.
            return rest.find("q=0") == std::string_view::npos ||
                   rest.find("q=0.") != std::string_view::npos;
        }
        if (comma == std::string_view::npos) break;
        acceptEncoding.remove_prefix(comma + 1);
    }
    return false;
}

std::optional<std::string> safeRelativePath(std::string_view urlPath) {
    if (urlPath.empty() || urlPath.front() != '/') return std::nullopt;
    std::string relative(urlPath.substr(1));
    // "/" becomes "index.html" and "/x/" becomes "x/index.html"; "/x" stays "x" and is not treated
    // as a folder.
    if (relative.empty() || relative.back() == '/') relative += "index.html";
    std::string_view rest = relative;
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // Refusing a leading dot covers "..", "." and hidden names at once, in each segment; an
        // empty segment refuses "a//b".
        if (segment.empty() || segment.front() == '.') return std::nullopt;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // Nothing is percent-decoded on this way, so a "%" is refused rather than looked up as part of
    // a name.
    for (char c : relative)
        if (c == '\\' || c == '\0' || c == '%' || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
    return relative;
}

StaticFiles::StaticFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

// Returns nullptr when the file is missing or unreadable. The pointer leads into cache_: other
// entries may come and go without moving it, but a later load of the same path can replace what it
// points to.
const StaticFiles::Cached* StaticFiles::load(const std::string& relative) {
    const std::filesystem::path path = folder_ / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    const auto modified = std::filesystem::last_write_time(path, error);
    const auto size = std::filesystem::file_size(path, error);
    if (error) return nullptr;
    auto found = cache_.find(relative);
    // The file system is asked on each request, so an edited file is picked up without a restart,
    // as long as its time or size changed.
    if (found != cache_.end() && found->second.modified == modified && found->second.size == size)
        return &found->second;
    auto body = readWhole(path);
    if (!body) return nullptr;
    Cached entry;
    entry.modified = modified;
    entry.size = size;
    entry.body = std::move(*body);
    const TypeOf* type = typeOf(relative);
    // Files of 256 bytes or less are sent plain, as the gzip header and trailer eat up most of the
    // gain.
    if (type && type->compressible && entry.body.size() > 256) {
        // A precompressed copy beside the file is taken as it is, when it is as new.
        const std::filesystem::path packed = path.string() + ".gz";
        if (std::filesystem::is_regular_file(packed, error) &&
            std::filesystem::last_write_time(packed, error) >= modified) {
            if (auto gz = readWhole(packed)) entry.gzipped = std::move(*gz);
        }
        if (entry.gzipped.empty()) entry.gzipped = gzip(entry.body);
    }
    // Two quotes, a dash and at most 16 + 16 hexadecimal digits make 35 characters and a NUL,
    // which fits in 40.
    std::array<char, 40> tag{};
    std::snprintf(tag.data(), tag.size(), "\"%zx-%llx\"", std::hash<std::string>{}(entry.body),
                  static_cast<unsigned long long>(entry.body.size()));
    entry.etag = tag.data();
    return &(cache_[relative] = std::move(entry));
}

Response StaticFiles::serve(const Request& request, std::string_view urlPath) {
    if (request.method() != bhttp::verb::get && request.method() != bhttp::verb::head) {
        Response refused = textResponse(request, bhttp::status::method_not_allowed, "GET only");
        refused.set(bhttp::field::allow, "GET, HEAD");
        return refused;
    }
    const auto relative = safeRelativePath(urlPath);
    const Cached* file = relative ? load(*relative) : nullptr;
    if (!file) return textResponse(request, bhttp::status::not_found, "not found");

    Response response(bhttp::status::ok, request.version());
    response.set(bhttp::field::content_type, contentType(*relative));
    // "no-cache" still lets the browser keep a copy, but makes it ask each time, which the ETag
    // below can answer with a 304.
    response.set(bhttp::field::cache_control,
                 namedByContent(*relative) ? "public, max-age=31536000, immutable" : "no-cache");
    response.set(bhttp::field::etag, file->etag);
    // Sent with the plain body and the 304 too, so that a shared cache does not hand a gzip copy
    // to a browser that cannot take it.
    if (!file->gzipped.empty()) response.set(bhttp::field::vary, "Accept-Encoding");
    if (request[bhttp::field::if_none_match] == file->etag) {
        response.result(bhttp::status::not_modified);
        return response;
    }
    const bool gzipped =
        !file->gzipped.empty() && acceptsGzip(request[bhttp::field::accept_encoding]);
    if (gzipped) response.set(bhttp::field::content_encoding, "gzip");
    response.body() = gzipped ? file->gzipped : file->body;
    response.prepare_payload();
    // HEAD must announce the length that GET would send, so the size is taken before the body is
    // cleared and set again after.
    if (request.method() == bhttp::verb::head) {
        const auto length = response.body().size();
        response.body().clear();
        response.content_length(length);
    }
    return response;
}

} // namespace vclass::http

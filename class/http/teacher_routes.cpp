// The teacher's page's data routes: the class as JSON, its live feed and the CSV exports,
// all the signed-in teacher's alone. /teacher itself is the web folder's teacher/ files.
#include "class/http/class_routes.h"
#include "class/store/store.h"
#include "class/teacher/pages.h"

namespace vclass::http {

void addTeacherRoutes(Router& router, ClassContext& context) {
    // The pages read through a connection of their own: the games' writes never wait on
    // the teacher's queries, and a change is seen as any other reader sees it.
    auto pages = std::make_shared<TeacherPages>(context.io, Store::open(context.storeWhere));
    const auto answer = [pages](const Request& request, const Peer&) {
        auto reply = pages->get(request.target());
        if (!reply) throw HttpError(bhttp::status::not_found, "no such data");
        Response response{static_cast<bhttp::status>(reply->status), request.version()};
        response.set(bhttp::field::content_type, reply->type);
        response.set(bhttp::field::cache_control, "no-store");
        if (!reply->disposition.empty())
            response.set(bhttp::field::content_disposition, reply->disposition);
        response.body() = std::move(reply->body);
        response.prepare_payload();
        return response;
    };
    for (const char* path :
         {"/teacher/data.json", "/teacher/export/games.csv", "/teacher/export/answers.csv"})
        router.add(bhttp::verb::get, path, Access::teacher, answer);
    router.events("/teacher/events", Access::teacher,
                  [pages](const Request&, const Peer&, std::shared_ptr<EventStream> stream) {
                      pages->subscribe(std::move(stream));
                  });
}

} // namespace vclass::http

// A stand-in for the maker's site on 127.0.0.1 for the desktop tests: prints "PORT n" once it
// listens, then one line per request ("GET /path"), and serves until its standard input closes.
//   /vevezevov/app/Controller/VideohayeAmoozeshi/index.html  a page that is one big link to /pages/two.html
//   /pages/two.html   a page that is one big button: a tap puts a video address on the clipboard
//   /media/clip.mp4   a few bytes standing for the video
//   /vevezevov/app/Controller/newversion.xml  the version file (the app's own version)
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string page(const std::string& title, const std::string& colour, const std::string& body) {
    return "<!doctype html><html dir=\"rtl\" lang=\"fa\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>html,body{margin:0;height:100%;background:" + colour +
           ";font-family:sans-serif}a,button{display:block;position:fixed;inset:0;width:100%;height:100%;"
           "border:0;background:transparent;color:#3D4B5C;font-size:40px;text-align:center;"
           "text-decoration:none;padding-top:30%}</style></head><body>" +
           body + "</body></html>";
}

}  // namespace

int main() {
    httplib::Server server;
    server.set_keep_alive_max_count(1);
    int port = 0;
    server.set_logger([](const httplib::Request& req, const httplib::Response&) {
        std::printf("%s %s\n", req.method.c_str(), req.path.c_str());
        std::fflush(stdout);
    });
    server.Get("/vevezevov/app/Controller/VideohayeAmoozeshi/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("ویدیوهای آموزشی", "#FFE8C2", "<a id=\"next\" href=\"/pages/two.html\">ویدیوی بعدی</a>"),
                        "text/html; charset=utf-8");
    });
    server.Get("/pages/two.html", [&port](const httplib::Request&, httplib::Response& res) {
        const std::string video = "http://127.0.0.1:" + std::to_string(port) + "/media/clip.mp4";
        res.set_content(
            page("پخش ویدیو", "#D6F0E0",
                 "<button id=\"play\">پخش ویدیو</button><textarea id=\"t\" style=\"position:fixed;left:-999px\">" + video +
                     "</textarea><script>document.getElementById('play').onclick=function(){"
                     "var v='" + video + "';"
                     "function old(){var t=document.getElementById('t');t.select();document.execCommand('copy');}"
                     "if(navigator.clipboard){navigator.clipboard.writeText(v).catch(old);}else{old();}};</script>"),
            "text/html; charset=utf-8");
    });
    server.Get("/media/clip.mp4", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2048, '\0'), "video/mp4");
    });
    server.Get("/vevezevov/app/Controller/newversion.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<root><q question=\"1.0.0\" Android=\"\" IOS=\"\"/></root>", "text/xml");
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::thread serving([&] { server.listen_after_bind(); });
    std::printf("PORT %d\n", port);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.stop();
    serving.join();
    return 0;
}
